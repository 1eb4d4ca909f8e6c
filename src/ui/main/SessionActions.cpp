#include "ui/main/SessionActions.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/BusyFlag.h"

#include <QHBoxLayout>

namespace vz {

namespace {

// A run that transcribes or writes the memo of this session is already under way; a second one
// would write the same files. The model's busy count does not cover every such run (a recording
// finishing in the background), so the state is checked as well.
bool isBeingWritten(const RecordingSession& session) {
    return session.state == ProcessingState::transcribing || session.state == ProcessingState::memoGenerating;
}

} // namespace

SessionActions::SessionActions(const AppLibrary& library, AppMemos& memos, const BusyFlag& busy,
                               AppLanguage language, const RecordingSession& session, QWidget* parent)
    : QWidget(parent), m_library(library), m_memos(memos), m_busy(busy), m_session(session) {
    const GlassButtonStyle style{AppTheme::accent, GlassButtonStyle::Prominence::secondary};
    m_process = new GlassButton(AppLocalization::value(AppText::process, language), style, this);
    m_process->setObjectName(QStringLiteral("processButton"));
    m_process->setSymbol(QStringLiteral("text.bubble"));
    m_retryMemo = new GlassButton(AppLocalization::value(AppText::retryMemo, language), style, this);
    m_retryMemo->setObjectName(QStringLiteral("retryMemoButton"));
    m_retryMemo->setSymbol(QStringLiteral("arrow.clockwise"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10 - 2 * GlassButton::kMargin);
    row->addWidget(m_process);
    row->addWidget(m_retryMemo);
    row->addStretch(1);

    // The model's processing runs by itself; the click does not wait for it.
    connect(m_process, &QAbstractButton::clicked, this, [this] { m_memos.processSelectedSession(); });
    connect(m_retryMemo, &QAbstractButton::clicked, this, [this] { m_memos.retryMemo(); });
    connect(&busy, &BusyFlag::changed, this, &SessionActions::updateEnabled);
    connect(&library, &AppLibrary::currentTranscriptChanged, this, &SessionActions::updateEnabled);
    updateEnabled();
}

void SessionActions::setSession(const RecordingSession& session) {
    m_session = session;
    updateEnabled();
}

bool SessionActions::canProcess(bool isBusy, const RecordingSession& session) {
    const bool hasAudio = session.normalizedAudioPath.has_value() || session.originalAudioPath.has_value();
    return !isBusy && hasAudio && session.state != ProcessingState::recording && !isBeingWritten(session);
}

bool SessionActions::canRetryMemo(bool isBusy, bool hasTranscript, const RecordingSession& session) {
    return !isBusy && hasTranscript && !isBeingWritten(session);
}

void SessionActions::updateEnabled() {
    const bool isBusy = m_busy.isBusy();
    m_process->setEnabled(canProcess(isBusy, m_session));
    m_retryMemo->setEnabled(canRetryMemo(isBusy, m_library.currentTranscript().has_value(), m_session));
}

} // namespace vz
