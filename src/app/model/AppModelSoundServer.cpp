// The application model's view of the sound server: permissions, microphones and the gates
// that decide whether a recording may start.
#include "app/model/AppModel.h"

#include "core/text/TextCatalog.h"

#include <QGuiApplication>
#include <QPointer>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vz {

namespace {

// Gives the banner text for a selected microphone that has vanished, in the interface language;
// the english case breaks out to the shared return below, so English is also what any value the
// switch does not list gets.
QString lostMicrophoneMessage(AppLanguage language) {
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return QStringLiteral("O microfone selecionado não está mais disponível. A gravação usará o Padrão "
                              "do Sistema.");
    case AppLanguage::spanish:
        return QStringLiteral("El micrófono seleccionado ya no está disponible. La grabación usará el "
                              "Predeterminado del sistema.");
    case AppLanguage::english:
        break;
    }
    return QStringLiteral(
        "The selected microphone is no longer available. Recording will use System Default.");
}

// Names in the order of the interface language, letter case ignored; names that compare equal
// keep the server's order.
void sortByName(std::vector<AudioInputDevice>& devices, AppLanguage language) {
    // The locale lookup and the collator creation share one ICU status, so a failure at either
    // step (an unknown tag, no collator for it) returns early and leaves the devices in the order
    // given.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(rawValue(language), status);
    std::unique_ptr<icu::Collator> collator(U_SUCCESS(status) ? icu::Collator::createInstance(locale, status)
                                                              : nullptr);
    if (!collator || U_FAILURE(status)) {
        return;
    }
    // SECONDARY strength weighs base letters and accents but not letter case, so "usb mic" and
    // "USB Mic" compare equal.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const AudioInputDevice& a, const AudioInputDevice& b) {
                         UErrorCode compareStatus = U_ZERO_ERROR;
                         // Only UCOL_LESS counts as "before", which gives stable_sort the strict
                         // less-than it needs; equal names return false both ways and keep their
                         // input order.
                         return collator->compareUTF8(a.name, b.name, compareStatus) == UCOL_LESS;
                     });
}

} // namespace

// With no monitor, both microphone and screen recording read as restricted, so no capture is
// reported as permitted.
CapturePermissionState AppModel::currentCapturePermissions() const {
    if (!m_soundServerMonitor) {
        return {CapturePermissionValue::restricted, CapturePermissionValue::restricted};
    }
    return m_soundServerMonitor->capturePermissions();
}

// Builds the picker list: a System Default entry named in `language` and flagged as system
// default, then the server's microphones sorted by name. With no monitor the list is that one
// entry. Example: the server lists "b", "A", giving [System Default, A, b].
std::vector<AudioInputDevice> AppModel::currentAudioInputs(AppLanguage language) const {
    std::vector<AudioInputDevice> devices;
    if (m_soundServerMonitor) {
        devices = m_soundServerMonitor->microphones();
    }
    sortByName(devices, language);
    std::vector<AudioInputDevice> inputs{{AudioInputDevice::kSystemDefaultID,
                                          std::string(TextCatalog::text(AppText::systemDefault, language)),
                                          true}};
    // Move iterators hand the sorted devices over without copying their strings; `devices` is not
    // read afterwards.
    inputs.insert(inputs.end(), std::make_move_iterator(devices.begin()),
                  std::make_move_iterator(devices.end()));
    return inputs;
}

// Replaces the input list from the provider, then checks whether the stored selection is still
// listed. Each check below can return early; only when all pass is the choice reset to System
// Default and the banner shown.
void AppModel::refreshAudioInputs() {
    setAudioInputs(m_audioInputProvider(m_appLanguage));
    const std::string selected = m_selectedMicrophoneID.toStdString();
    if (std::any_of(m_audioInputs.begin(), m_audioInputs.end(),
                    [&](const AudioInputDevice& input) { return input.id == selected; })) {
        return;
    }
    // A recording keeps its input while it runs or stops: if that input went away, the
    // recording's own failure says so, and this banner would hide it.
    if (m_recordingSessionID || isStoppingRecording()) {
        return;
    }
    // Only a server that lists its inputs to us can say a microphone is gone. Before the
    // monitor's first look, with no server running or with access refused, the list is unknown
    // (not empty): a stored choice stays, and so does the settings file.
    if (m_soundServerMonitor &&
        (!m_soundServerMonitor->hasFirstLook() ||
         m_soundServerMonitor->capturePermissions().microphone != CapturePermissionValue::authorized)) {
        return;
    }
    // When the list comes from currentAudioInputs it starts with System Default, so the next
    // refresh finds this ID and returns at the first check.
    setSelectedMicrophoneID(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    setBannerMessage(lostMicrophoneMessage(m_appLanguage));
}

// Rereads the permissions. Once the selected mode can record, the guide is hidden and any open
// assistant dismissed; while it still cannot, nothing is shown or hidden here.
void AppModel::refreshPermissions() {
    setCapturePermissions(m_capturePermissionProvider());
    if (canRecordWithCurrentSetup()) {
        setShowPermissionGuide(false);
        if (m_permissionAssistant) {
            m_permissionAssistant->dismiss();
        }
    }
}

// A mode without the microphone needs no input. Otherwise some listed device other than System
// Default must exist, so a list holding only the System Default entry fails.
bool AppModel::hasRequiredAudioInput(SourceMode mode) const {
    if (!includesMicrophone(mode)) {
        return true;
    }
    return std::any_of(m_audioInputs.begin(), m_audioInputs.end(),
                       [](const AudioInputDevice& input) { return !input.isSystemDefault; });
}

bool AppModel::canRecordWithCurrentSetup() const {
    return m_capturePermissions.canRecord(m_selectedSourceMode) &&
           hasRequiredAudioInput(m_selectedSourceMode);
}

// Refuses while busy, while a recording stops or while one runs. With no selected session it
// allows; with one it refuses only if that session is found in m_sessions and is still recording,
// so an ID missing from the list allows.
bool AppModel::canStartRecording() const {
    if (m_isBusy || isStoppingRecording() || m_recordingSessionID) {
        return false;
    }
    if (!m_selectedSessionID) {
        return true;
    }
    const auto selected = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const RecordingSession& s) {
        return s.id == *m_selectedSessionID;
    });
    return selected == m_sessions.end() || selected->state != ProcessingState::recording;
}

bool AppModel::canStopRecording() const {
    return m_recordingSessionID.has_value() && !isStoppingRecording();
}

void AppModel::setRecordingSessionID(const std::optional<vz::Uuid>& value) {
    assign(m_recordingSessionID, value, &AppModel::recordingSessionIDChanged);
}

// Two observers: the application becoming active reruns the whole readiness refresh, and a change
// on the sound server refreshes the inputs and then the permissions.
void AppModel::startPermissionActivationObserver() {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPointer<AppModel> self(this);
        m_appActivationObserver = connect(application, &QGuiApplication::applicationStateChanged, this,
                                          [self](Qt::ApplicationState state) {
                                              // The QPointer makes a signal that arrives after the
                                              // model is gone do nothing.
                                              if (self && state == Qt::ApplicationActive) {
                                                  self->refreshRuntimeReadiness();
                                              }
                                          });
    }
    if (m_soundServerMonitor) {
        m_soundServerObserver = m_soundServerMonitor->connectChanged(this, [this] {
            // Inputs come first: refreshPermissions calls canRecordWithCurrentSetup, which reads
            // the input list.
            refreshAudioInputs();
            refreshPermissions();
        });
    }
}

// Only presents the microphone panel; unlike screen recording, the current permission is not
// checked first.
void AppModel::requestMicrophoneAccess(std::optional<QRect> sourceFrameInScreen) {
    if (m_permissionAssistant) {
        m_permissionAssistant->present(PermissionAssisting::Panel::microphone, sourceFrameInScreen);
    }
}

void AppModel::requestScreenRecordingAccess(std::optional<QRect> sourceFrameInScreen) {
    // A fresh read comes first, so the panel appears only while screen recording is still not
    // authorized; without an assistant nothing is shown.
    refreshRuntimeReadiness();
    if (m_capturePermissions.screenRecording != CapturePermissionValue::authorized && m_permissionAssistant) {
        m_permissionAssistant->present(PermissionAssisting::Panel::screenRecording, sourceFrameInScreen);
    }
}

} // namespace vz
