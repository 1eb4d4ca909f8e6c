/*
 * Turns a speech model download's byte counts, reported from any thread, into a fraction shown on
 * the main thread in speechModelDownloadProgress, throttled twice. The two callbacks of a
 * downloadObserver share one DownloadThrottle and post at most one fraction per 50 ms, always
 * letting through the complete fraction and a final clear. On the main thread,
 * offerDownloadProgress queues what arrives. showNextDownloadProgress shows queued changes no
 * closer than 250 ms apart and rearms a single-shot timer for the rest of the wait.
 */
#include "app/model/AppSpeechModel.h"

#include "app/base/MainThreadHop.h"
#include "core/text/TextCatalog.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace vz {

namespace {

// Smallest gap between two shown changes on the main thread.
constexpr auto kDownloadProgressInterval = std::chrono::milliseconds(250);

// The worker's side: fractions go to the main thread at most every 50 ms, the last one always.
struct DownloadThrottle {
    std::mutex mutex;
    // Time of the last post, checked against the 50 ms gap.
    std::chrono::steady_clock::time_point postedAt{};
    // Whether a fraction was posted since the last clear; finished posts a clear only then.
    bool shown = false;
};

void postDownloadProgress(const QPointer<AppSpeechModel>& guard, std::optional<double> value) {
    postToMainThread(guard,
                     [value](AppSpeechModel& speechModel) { speechModel.offerDownloadProgress(value); });
}

} // namespace

AppSpeechModel::AppSpeechModel(QObject* parent) : QObject(parent) {}

AppSpeechModel::~AppSpeechModel() = default;

QString AppSpeechModel::downloadMessage(double progress, AppLanguage language) {
    // NaN or infinity counts as 0 and the rest is clamped to 0...1; flooring makes 0.999 read 99,
    // so 100 appears only when complete.
    const double fraction = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const std::string percent = std::to_string(static_cast<int>(std::floor(fraction * 100)));
    return QString::fromStdString(
        TextCatalog::phrase(AppPhrase::speechModelDownloading, language, {{"percent", percent}}));
}

void AppSpeechModel::setSpeechModelDownloadProgress(const std::optional<double>& value) {
    if (m_speechModelDownloadProgress == value) {
        return;
    }
    m_speechModelDownloadProgress = value;
    emit speechModelDownloadProgressChanged();
}

void AppSpeechModel::offerDownloadProgress(std::optional<double> value) {
    // A newer fraction replaces one still waiting; a clear, and the complete download before it,
    // are always shown.
    if (value && !m_pendingDownloadProgress.empty() && m_pendingDownloadProgress.back() &&
        *m_pendingDownloadProgress.back() < 1.0) {
        m_pendingDownloadProgress.back() = value;
    } else {
        m_pendingDownloadProgress.push_back(value);
    }
    if (!m_downloadProgressTimer) {
        // Made on first use with this as its parent, so Qt deletes it with the object.
        m_downloadProgressTimer = new QTimer(this);
        m_downloadProgressTimer->setSingleShot(true);
        m_downloadProgressTimer->setTimerType(Qt::PreciseTimer);
        connect(m_downloadProgressTimer, &QTimer::timeout, this, [this] { showNextDownloadProgress(); });
    }
    // While the timer runs, the queued value waits for it.
    if (!m_downloadProgressTimer->isActive()) {
        showNextDownloadProgress();
    }
}

void AppSpeechModel::showNextDownloadProgress() {
    while (!m_pendingDownloadProgress.empty()) {
        const auto now = std::chrono::steady_clock::now();
        const auto wait = m_downloadProgressShownAt + kDownloadProgressInterval - now;
        if (wait > wait.zero()) {
            m_downloadProgressTimer->start(
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
            return;
        }
        const std::optional<double> next = m_pendingDownloadProgress.front();
        m_pendingDownloadProgress.pop_front();
        // A value equal to the one shown is dropped without restarting the interval.
        if (next != m_speechModelDownloadProgress) {
            m_downloadProgressShownAt = now;
            setSpeechModelDownloadProgress(next);
        }
    }
}

AppSpeechModel::DownloadObserver AppSpeechModel::downloadObserver() {
    // Each observer gets its own throttle, shared by its two callbacks, so separate downloads do
    // not throttle each other.
    auto throttle = std::make_shared<DownloadThrottle>();
    const QPointer<AppSpeechModel> guard(this);
    DownloadObserver observer;
    observer.progress = [guard, throttle](std::int64_t received, std::optional<std::int64_t> total) {
        // An unknown or non-positive total reports nothing, which also avoids dividing by zero.
        if (!total || *total <= 0) {
            return;
        }
        const double fraction =
            std::clamp(static_cast<double>(received) / static_cast<double>(*total), 0.0, 1.0);
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(throttle->mutex);
        // Skips a fraction under 1.0 that arrives within 50 ms of the last post; the first one
        // always passes, and so does 500 of 500 bytes even 10 ms after the previous post.
        if (fraction < 1.0 && throttle->shown && now - throttle->postedAt < std::chrono::milliseconds(50)) {
            return;
        }
        throttle->shown = true;
        throttle->postedAt = now;
        postDownloadProgress(guard, fraction);
    };
    observer.finished = [guard, throttle] {
        std::lock_guard lock(throttle->mutex);
        if (!throttle->shown) {
            return;
        }
        // Reset so that the next download, observed through this same observer, can be cleared
        // too.
        throttle->shown = false;
        postDownloadProgress(guard, std::nullopt);
    };
    return observer;
}

} // namespace vz
