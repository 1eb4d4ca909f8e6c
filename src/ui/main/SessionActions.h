#pragma once

#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

namespace vz {

class AppLibrary;
class AppMemos;
class BusyFlag;
class GlassButton;

// "Process" and "Retry Memo" for the selected recording. The row only decides when each button
// is enabled; both actions belong to the memos' area.
class SessionActions : public QWidget {
    Q_OBJECT
public:
    SessionActions(const AppLibrary& library, AppMemos& memos, const BusyFlag& busy, AppLanguage language,
                   const RecordingSession& session, QWidget* parent = nullptr);

    void setSession(const RecordingSession& session);

    // Processing needs saved audio and no run writing the session already.
    static bool canProcess(bool isBusy, const RecordingSession& session);
    // A new memo needs a loaded transcript and no run writing the session already.
    static bool canRetryMemo(bool isBusy, bool hasTranscript, const RecordingSession& session);

    GlassButton* processButton() const { return m_process; }
    GlassButton* retryMemoButton() const { return m_retryMemo; }

private:
    void updateEnabled();

    const AppLibrary& m_library;
    AppMemos& m_memos;
    const BusyFlag& m_busy;
    RecordingSession m_session;
    GlassButton* m_process;
    GlassButton* m_retryMemo;
};

} // namespace vz
