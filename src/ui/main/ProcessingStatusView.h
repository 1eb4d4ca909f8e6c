#pragma once

#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

#include <optional>

namespace vz {

class ThemedLabel;

// A spinner with the session's processing state and, when it has one, its status line, on a
// card. The workspace shows it while a session is transcribed or its memo written. While the
// speech model downloads, a transcribing session's status line is the download's progress.
class ProcessingStatusView : public QWidget {
    Q_OBJECT
public:
    ProcessingStatusView(const RecordingSession& session, AppLanguage language, QWidget* parent = nullptr);

    void setSession(const RecordingSession& session);
    // The speech model download's fraction (0…1), none when no download runs.
    void setDownloadProgress(std::optional<double> progress);
    QString titleText() const;
    // Empty and hidden without a status message.
    QString statusText() const;
    bool showsStatus() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    RecordingSession m_session;
    std::optional<double> m_downloadProgress;
    AppLanguage m_language;
    ThemedLabel* m_title;
    ThemedLabel* m_status;
};

} // namespace vz
