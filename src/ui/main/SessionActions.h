#pragma once

#include "core/records/RecordingSession.h"

#include <QWidget>

namespace vz {

class AppModel;
class GlassButton;

// "Process" and "Retry Memo" for the selected recording. The row only decides when each button
// is enabled; both actions belong to the model.
class SessionActions : public QWidget {
    Q_OBJECT
public:
    SessionActions(AppModel& model, const RecordingSession& session, QWidget* parent = nullptr);

    void setSession(const RecordingSession& session);

    // Processing needs saved audio and no run writing the session already.
    static bool canProcess(const AppModel& model, const RecordingSession& session);
    // A new memo needs a loaded transcript and no run writing the session already.
    static bool canRetryMemo(const AppModel& model, const RecordingSession& session);

    GlassButton* processButton() const { return m_process; }
    GlassButton* retryMemoButton() const { return m_retryMemo; }

private:
    void updateEnabled();

    AppModel& m_model;
    RecordingSession m_session;
    GlassButton* m_process;
    GlassButton* m_retryMemo;
};

} // namespace vz
