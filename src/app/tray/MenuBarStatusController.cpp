#include "app/tray/MenuBarStatusController.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/model/QtRepeatingTimer.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdint>

namespace vz {

MenuBarStatusController::MenuBarStatusController(AppModel& model, std::function<void()> requestMainWindow,
                                                 std::unique_ptr<TrayItem> item,
                                                 RepeatingTimerFactory timerFactory)
    : m_model(model), m_requestMainWindow(std::move(requestMainWindow)), m_item(std::move(item)),
      m_timerFactory(timerFactory ? std::move(timerFactory) : QtRepeatingTimer::factory()) {
    m_item->setHandlers({
        .toggleRecording = [this] { toggleRecording(); },
        .openMainWindow = [this] { openMainWindow(); },
        .quit = [] { QCoreApplication::quit(); },
    });
    const AppLanguage language = m_model.appLanguage();
    m_item->setRecordingIcon(false);
    m_item->setOpenWindowItem(openWindowTitle(language), true);
    m_item->setQuitItem(quitTitle(language));
    refresh();
    startRefreshTimer();
}

MenuBarStatusController::~MenuBarStatusController() {
    if (m_timer) {
        m_timer->stop();
    }
}

QString MenuBarStatusController::formattedDuration(double seconds) {
    // Clamped before the conversion: a huge value must not overflow the integer.
    const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0;
    const auto total = static_cast<std::int64_t>(std::clamp(whole, 0.0, 9.0e15));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                             static_cast<long long>((total / 60) % 60), static_cast<long long>(total % 60));
}

QString MenuBarStatusController::openWindowTitle(AppLanguage language) {
    return AppLocalization::value(AppText::openApp, language);
}

QString MenuBarStatusController::quitTitle(AppLanguage language) {
    return AppLocalization::value(AppText::quit, language);
}

QString MenuBarStatusController::stopRecordingTitle(AppLanguage language) {
    return AppLocalization::value(AppText::stopRecording, language);
}

bool MenuBarStatusController::isRecordingActive() const {
    const auto& id = m_model.recording().recordingSessionID();
    if (!id || m_model.recording().isStoppingRecording()) {
        return false;
    }
    for (const RecordingSession& session : m_model.library().sessions()) {
        if (session.id == *id) {
            return session.state == ProcessingState::recording;
        }
    }
    return false;
}

bool MenuBarStatusController::actionEnabled(bool isRecording) const {
    return isRecording ? isRecordingActive() : m_model.recording().canStartRecording();
}

void MenuBarStatusController::refresh() {
    const AppLanguage language = m_model.appLanguage();
    const bool recording = isRecordingActive();
    const QString text = recording ? formattedDuration(m_model.recording().recordingElapsed()) : QString();
    Shown next;
    next.isRecording = recording;
    // The time stands after the name, as it stands after the icon in a panel that shows titles.
    next.toolTip = recording ? QStringLiteral("Parlo Radoz ") + text : QStringLiteral("Parlo Radoz");
    next.toggleTitle =
        recording ? stopRecordingTitle(language) : AppLocalization::value(AppText::startRecording, language);
    next.toggleEnabled = actionEnabled(recording);
    next.elapsedTitle = text;
    next.elapsedVisible = recording;

    if (!m_shown || m_shown->isRecording != next.isRecording) {
        m_item->setRecordingIcon(next.isRecording);
    }
    if (!m_shown || m_shown->toolTip != next.toolTip) {
        m_item->setToolTip(next.toolTip);
    }
    if (!m_shown || m_shown->toggleTitle != next.toggleTitle ||
        m_shown->toggleEnabled != next.toggleEnabled) {
        m_item->setToggleItem(next.toggleTitle, next.toggleEnabled);
    }
    if (!m_shown || m_shown->elapsedTitle != next.elapsedTitle ||
        m_shown->elapsedVisible != next.elapsedVisible) {
        m_item->setElapsedItem(next.elapsedTitle, next.elapsedVisible);
    }
    m_shown = next;
}

void MenuBarStatusController::startRefreshTimer() {
    if (m_timer) {
        m_timer->stop();
    }
    m_timer = m_timerFactory();
    m_timer->start(kRefreshIntervalSeconds, [this] { refresh(); });
}

void MenuBarStatusController::toggleRecording() {
    if (isRecordingActive()) {
        m_model.recording().stopRecording();
    } else {
        m_model.recording().startRecording();
    }
    refresh();
}

void MenuBarStatusController::openMainWindow() {
    if (m_requestMainWindow) {
        m_requestMainWindow();
    }
}

} // namespace vz
