// A one-minute microphone-and-system recording through the application model, with 20-second
// chunks and the speech model of the smallest shape, on a private headless sound server while
// speech plays into both sources; the library holds 10,000 sessions.
//
//   BENCH stop_to_transcript_saved_s   the stop to the merged transcript on disk; ref: the same
//                                      capture's stop, the last chunk's transcription and the
//                                      re-labelling called bare on a second recording of the same
//                                      run; target: ratio <= 1.10
//   BENCH ui_max_stall_recording_ms    the longest gap of a 5 ms main-thread heartbeat through
//                                      that recording and its stop; ref: the same heartbeat on the
//                                      idle model; target: <= 50 ms
#include "app/model/AppModel.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"
#include "platform/speech/SpeechModelStore.h"
#include "support/HeadlessSoundServer.h"
#include "support/TempDir.h"
#include "support/TinyWhisperModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSessions = 10000;
constexpr double kChunkSeconds = 20;
constexpr auto kRecording = 60s;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* name, double ours, double ref, const char* target, bool met) {
    std::printf("BENCH %s ours=%.2f ref=%.2f ratio=%.2f target=%s met=%s\n", name, ours, ref,
                ref > 0 ? ours / ref : 0.0, target, met ? "yes" : "no");
    std::fflush(stdout);
}

// Runs the main thread's event loop until `done` holds or `limit` has passed.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) {
        return true;
    }
    const auto deadline = Clock::now() + limit;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || Clock::now() >= deadline) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return done();
}

// A 5 ms timer on the main thread that keeps the longest gap between two of its ticks. With
// VZ_BENCH_DETAIL set it also lists every gap over 15 ms with its ends on the monotonic clock, so a
// profile recorded on that clock (perf record -k CLOCK_MONOTONIC) can be cut to what the thread
// did in each.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
            if (gap > kListedGapMs && m_listGaps) {
                m_gaps.push_back({m_last, now});
            }
            if (gap > m_longest) {
                m_longest = gap;
                m_longestAt = std::chrono::duration<double>(now - m_began).count();
            }
            m_last = now;
        });
    }
    void start() {
        m_gaps.clear();
        m_longest = 0;
        m_began = Clock::now();
        m_last = m_began;
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        std::fprintf(stderr, "longest gap %.1f ms at %.2f s\n", m_longest, m_longestAt);
        for (const auto& [from, to] : m_gaps) {
            std::fprintf(stderr, "gap %.1f ms at %.2f s: monotonic %.6f to %.6f\n",
                         std::chrono::duration<double, std::milli>(to - from).count(),
                         std::chrono::duration<double>(to - m_began).count(), monotonicSeconds(from),
                         monotonicSeconds(to));
        }
        return m_longest;
    }

private:
    static constexpr double kListedGapMs = 15;
    static double monotonicSeconds(Clock::time_point at) {
        return std::chrono::duration<double>(at.time_since_epoch()).count();
    }

    const bool m_listGaps = std::getenv("VZ_BENCH_DETAIL") != nullptr;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> m_gaps;
    QTimer m_timer;
    Clock::time_point m_began;
    Clock::time_point m_last;
    double m_longest = 0;
    double m_longestAt = 0;
};

// Keeps the longest stretch of work the main thread did in one event, in the thread's own CPU
// time: the part of a gap that is the program's and not the scheduler's, printed with the gaps.
class WorkTimingApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool result = QCoreApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        const double before = threadCpuMs();
        const bool result = QCoreApplication::notify(receiver, event);
        const double spent = threadCpuMs() - before;
        --m_depth;
        if (spent > longestWorkMs) {
            longestWorkMs = spent;
            longestWorkAt = receiver != nullptr ? receiver->metaObject()->className() : "?";
        }
        return result;
    }

    double longestWorkMs = 0;
    std::string longestWorkAt;

private:
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    int m_depth = 0;
};

class InstantMemo final : public vz::MemoGenerating {
public:
    std::expected<vz::MemoArtifact, vz::MemoGenerationError>
    generateMemo(const vz::TranscriptDocument&, const std::string&, std::stop_token) override {
        vz::MemoArtifact memo;
        memo.suggestedTitle = "Weekly sync";
        memo.summary = "We met.";
        memo.generatedAt = std::chrono::system_clock::now();
        return memo;
    }
};

bool writeLibrary(vz::FileStore& store) {
    const auto start = vz::IsoDateTime::parse("2023-03-01T08:00:00Z").value();
    std::vector<vz::RecordingSession> sessions;
    for (int i = 0; i < kSessions; ++i) {
        vz::RecordingSession s;
        s.id = vz::Uuid::generate();
        s.title = "Weekly sync #" + std::to_string(i);
        s.startedAt = start + std::chrono::minutes(37 * i);
        s.duration = 600 + i % 3000;
        s.state = vz::ProcessingState::complete;
        sessions.push_back(s);
    }
    return store.saveSessions(sessions).has_value();
}

} // namespace

int main(int argc, char** argv) {
    WorkTimingApplication application(argc, argv);
    std::string error;
    auto server = vz::test::HeadlessSoundServer::start(error);
    if (!server) {
        std::fprintf(stderr, "no sound server: %s\n", error.c_str());
        return 1;
    }
    vz::test::TempDir folder("vz-bench-recording-road");
    // The speech model is looked for below the home folder; nothing is fetched.
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
    ::setenv(vz::SpeechModelStore::kHubUrlVariable, "http://127.0.0.1:9", 1);
    const auto modelPath =
        *vz::SpeechModelStore::standard().whisperModelPath(vz::AppSpeechModel::kWhisperModelName);
    fs::create_directories(modelPath.parent_path());
    if (!vz::test::writeTinyWhisperModel(modelPath)) {
        std::fprintf(stderr, "could not write the speech model\n");
        return 1;
    }
    auto store = vz::FileStore::open(folder / "library").value();
    if (!writeLibrary(*store)) {
        std::fprintf(stderr, "library save failed\n");
        return 1;
    }

    const auto ffmpeg = [] { return vz::FFmpegAudioTool(std::make_shared<vz::SystemProcessRunner>()); };
    auto speech = std::make_shared<vz::LocalSpeechProcessor>(
        vz::AppSpeechModel::kWhisperModelName, std::make_shared<vz::ReusingSpeechEngineProvider>());
    vz::AppModelDependencies deps;
    deps.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    deps.preferredLanguages = std::vector<std::string>{"en-US"};
    deps.fallbackParentDirectory = folder / "cache";
    deps.fileStore = store;
    deps.recorder = std::make_shared<vz::LinuxAudioCaptureService>(store, ffmpeg(), nullptr, kChunkSeconds);
    deps.speechProcessor = speech;
    deps.memoGenerator = std::make_shared<InstantMemo>();
    deps.readiness.capturePermissionProvider = [] {
        return vz::CapturePermissionState{vz::CapturePermissionValue::authorized,
                                          vz::CapturePermissionValue::authorized};
    };
    deps.readiness.codexReadinessProvider = [](vz::CodexMemoService&, vz::AppLanguage, std::stop_token) {
        return vz::CodexReadiness{.status = vz::CodexReadiness::Status::cliMissing};
    };
    deps.readiness.openCodeReadinessProvider = [](vz::OpenCodeMemoService&, vz::AppLanguage,
                                                  std::stop_token) {
        return vz::OpenCodeReadiness{.status = vz::OpenCodeReadiness::Status::cliMissing};
    };
    deps.harnesses.codexModelCatalogProvider = [](vz::CodexMemoService&, std::stop_token) {
        return std::expected<std::vector<vz::CodexModelOption>, vz::MemoGenerationError>(
            std::vector<vz::CodexModelOption>{});
    };
    deps.readiness.screenCaptureDisplayAvailability = [](const vz::CapturePermissionState&) {
        return std::nullopt;
    };
    deps.readiness.speechModelReadinessProvider = [] { return vz::SpeechModelReadiness{}; };
    deps.readiness.audioInputProvider = [](vz::AppLanguage) {
        return std::vector<vz::AudioInputDevice>{
            {vz::AudioInputDevice::kSystemDefaultID, "System Default", true},
            {"vz_mic", "Virtual microphone", false}};
    };
    auto made = vz::AppModel::create(std::move(deps));
    if (!made) {
        std::fprintf(stderr, "model: %s\n", made.error().toStdString().c_str());
        return 1;
    }
    auto& model = **made;
    runUntil([&] { return !model.readiness().runtimeReadiness().isRefreshing; }, 60s);

    Heartbeat heartbeat;
    // The idle model's heartbeat.
    heartbeat.start();
    runUntil([] { return false; }, 5s);
    const double idleStall = heartbeat.stop();

    double stopToSaved = 0;
    double stall = 0;
    {
        vz::test::SpeechPlayer speakers(*server, vz::test::HeadlessSoundServer::kSpeakerSink);
        vz::test::SpeechPlayer microphone(*server, vz::test::HeadlessSoundServer::kMicrophoneFeedSink);
        heartbeat.start();
        application.longestWorkMs = 0;
        const auto began = Clock::now();
        model.readiness().setSelectedSourceMode(vz::SourceMode::microphoneAndSystem);
        model.readiness().setSelectedMicrophoneID(
            QString::fromLatin1(vz::test::HeadlessSoundServer::kMicrophoneSource));
        model.recording().startRecording();
        if (!runUntil([&] { return model.recording().recordingSessionID().has_value() && !model.isBusy(); },
                      60s)) {
            std::fprintf(stderr, "the recording did not start: %s\n",
                         model.bannerMessage().value_or(QString()).toStdString().c_str());
            return 1;
        }
        const vz::Uuid id = *model.recording().recordingSessionID();
        runUntil([] { return false; }, kRecording);
        const auto stopped = Clock::now();
        std::fprintf(stderr, "stop at %.2f s\n", std::chrono::duration<double>(stopped - began).count());
        model.recording().stopRecording();
        const auto transcriptSaved = [&] {
            const auto& sessions = model.library().sessions();
            const auto found = std::find_if(sessions.begin(), sessions.end(),
                                            [&](const vz::RecordingSession& s) { return s.id == id; });
            return found != sessions.end() && (found->transcriptPath.has_value() ||
                                               found->state == vz::ProcessingState::transcriptionFailed ||
                                               found->state == vz::ProcessingState::recordingFailed);
        };
        runUntil(transcriptSaved, 600s);
        stopToSaved = secondsSince(stopped);
        runUntil([&] { return !model.isBusy(); }, 600s);
        stall = heartbeat.stop();
        std::fprintf(stderr, "longest work in one event: %.1f ms of main-thread CPU, for a %s\n",
                     application.longestWorkMs, application.longestWorkAt.c_str());
        const auto& sessions = model.library().sessions();
        const auto found = std::find_if(sessions.begin(), sessions.end(),
                                        [&](const vz::RecordingSession& s) { return s.id == id; });
        if (found == sessions.end() || !found->transcriptPath) {
            std::fprintf(stderr, "no transcript: %s\n",
                         found == sessions.end() ? "session gone" : found->errorMessage.value_or("").c_str());
            return 1;
        }
    }

    // The reference: the same steps called bare on a second recording of the same length.
    double bare = 0;
    {
        vz::LinuxAudioCaptureService capture(store, ffmpeg(), nullptr, kChunkSeconds);
        vz::test::SpeechPlayer speakers(*server, vz::test::HeadlessSoundServer::kSpeakerSink);
        vz::test::SpeechPlayer microphone(*server, vz::test::HeadlessSoundServer::kMicrophoneFeedSink);
        const vz::Uuid id = vz::Uuid::generate();
        if (!capture.start(id, vz::SourceMode::microphoneAndSystem,
                           std::string(vz::test::HeadlessSoundServer::kMicrophoneSource), nullptr, nullptr,
                           nullptr)) {
            std::fprintf(stderr, "the bare capture did not start\n");
            return 1;
        }
        std::this_thread::sleep_for(kRecording);
        const auto stopped = Clock::now();
        auto output = capture.stop();
        if (!output || output->chunks.empty() || !output->normalizedAudioURL) {
            std::fprintf(stderr, "the bare capture's stop failed\n");
            return 1;
        }
        const auto& last = output->chunks.back();
        auto transcript = speech->transcribeAndDiarize(last.bestAudioURL(), id, "en", last.startOffset, {});
        if (!transcript) {
            std::fprintf(stderr, "the bare transcription failed\n");
            return 1;
        }
        auto relabelled = speech->relabelSpeakers(*transcript, *output->normalizedAudioURL, {});
        if (!relabelled) {
            std::fprintf(stderr, "the bare re-labelling failed\n");
            return 1;
        }
        bare = secondsSince(stopped);
    }

    report("stop_to_transcript_saved_s", stopToSaved, bare, "ratio<=1.10", stopToSaved / bare <= 1.10);
    report("ui_max_stall_recording_ms", stall, idleStall, "<=50ms", stall <= 50);
    made->reset();
    return 0;
}
