#pragma once

#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class QTimer;

namespace vz {

// The speech model the first transcription fetches: how far its download has come, shown at
// most four times a second. Lives on the main thread; its observer may be called from any thread.
class AppSpeechModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<double> speechModelDownloadProgress READ speechModelDownloadProgress WRITE
                   setSpeechModelDownloadProgress NOTIFY speechModelDownloadProgressChanged)

public:
    // The speech model every transcription uses.
    static constexpr const char* kWhisperModelName = "large-v3-v20240930_626MB";

    explicit AppSpeechModel(QObject* parent = nullptr);
    ~AppSpeechModel() override;

    // 0...1 while the model downloads, none otherwise.
    const std::optional<double>& speechModelDownloadProgress() const { return m_speechModelDownloadProgress; }
    void setSpeechModelDownloadProgress(const std::optional<double>& value);

    // Hands a model download's progress to speechModelDownloadProgress; `finished` clears it when
    // the load has ended. Made on the main thread; both may be called from any thread.
    struct DownloadObserver {
        std::function<void(std::int64_t received, std::optional<std::int64_t> total)> progress;
        std::function<void()> finished;
    };
    DownloadObserver downloadObserver();
    // Main thread: shows a fraction (or none) once a quarter second has passed since the last change.
    void offerDownloadProgress(std::optional<double> value);

    // "Downloading the speech model… N%".
    static QString downloadMessage(double progress, AppLanguage language);

signals:
    void speechModelDownloadProgressChanged();

private:
    void showNextDownloadProgress();

    std::optional<double> m_speechModelDownloadProgress;
    // Download progress waiting to be shown, at most one change per quarter second.
    std::deque<std::optional<double>> m_pendingDownloadProgress;
    std::chrono::steady_clock::time_point m_downloadProgressShownAt{};
    QTimer* m_downloadProgressTimer = nullptr;
};

} // namespace vz
