// The readiness list and the sound server's state as the main thread sees them:
//
//   BENCH readiness_provisional_ms   main-thread time of refreshRuntimeReadiness() up to the
//                                    provisional list, on a live headless sound server (p95);
//                                    ref: the one-shot permission probes and the source list
//                                    the main thread would otherwise ask the server for (median);
//                                    target: <= 5 ms
//   BENCH ui_stall_server_hung_ms    longest gap of a 1 ms main-thread heartbeat over 10 s while
//                                    the server's socket takes connections and never answers and
//                                    the model refreshes its readiness, permissions and
//                                    microphones; ref: one one-shot probe on that socket;
//                                    target: <= 20 ms

#include "app/model/AppModel.h"
#include "app/model/PulseSoundServerMonitoring.h"
#include "platform/pulse/PulseCaptureBackend.h"
#include "platform/pulse/SoundServerPermissionProbe.h"
#include "support/HeadlessSoundServer.h"
#include "support/SilentSoundServer.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction) {
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * fraction)];
}

void report(const char* name, double ours, double ref, double target) {
    std::printf("BENCH %s ours=%.3f ref=%.3f ratio=%.3f target=<=%gms met=%s\n", name, ours, ref, ours / ref,
                target, ours <= target ? "yes" : "no");
}

template <class Condition> bool runEventsUntil(Condition holds, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!holds()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A model on private folders that follows the sound server this process points at. The agent
// tools and the speech models are not looked at: their checks run on worker threads anyway.
std::unique_ptr<vz::AppModel> makeModel(const fs::path& folder,
                                        std::shared_ptr<vz::PulseSoundServerMonitoring> monitoring) {
    vz::AppModelDependencies deps;
    deps.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    deps.preferredLanguages = std::vector<std::string>{"en-US"};
    deps.fallbackParentDirectory = folder / "cache";
    deps.fileStoreFactory = [root = folder / "library"](const std::optional<fs::path>&) {
        return vz::FileStore::open(root);
    };
    deps.readiness.soundServerMonitor = std::move(monitoring);
    deps.readiness.codexReadinessProvider = [](vz::CodexMemoService&, vz::AppLanguage, std::stop_token) {
        return vz::CodexReadiness{.status = vz::CodexReadiness::Status::cliMissing};
    };
    deps.readiness.openCodeReadinessProvider = [](vz::OpenCodeMemoService&, vz::AppLanguage,
                                                  std::stop_token) {
        return vz::OpenCodeReadiness{.status = vz::OpenCodeReadiness::Status::cliMissing};
    };
    deps.readiness.speechModelReadinessProvider = [] { return vz::SpeechModelReadiness{}; };
    auto model = vz::AppModel::create(std::move(deps));
    if (!model) {
        std::fprintf(stderr, "bench_readiness: %s\n", model.error().toStdString().c_str());
        return nullptr;
    }
    return std::move(*model);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    vz::test::TempDir folder{"vz-bench-readiness"};

    {
        std::string error;
        auto server = vz::test::HeadlessSoundServer::start(error);
        if (!server) {
            std::fprintf(stderr, "bench_readiness: %s\n", error.c_str());
            return 1;
        }
        auto monitoring = std::make_shared<vz::PulseSoundServerMonitoring>();
        if (!monitoring->waitForFirstLook(30s)) {
            std::fprintf(stderr, "bench_readiness: the monitor never looked at the server\n");
            return 1;
        }
        auto model = makeModel(folder / "live", monitoring);
        if (!model) {
            return 1;
        }
        constexpr int kRounds = 60;
        std::vector<double> ours;
        for (int round = 0; round < kRounds; ++round) {
            const auto started = Clock::now();
            model->readiness().refreshRuntimeReadiness();
            ours.push_back(msSince(started));
            if (!runEventsUntil([&] { return !model->readiness().runtimeReadiness().isRefreshing; }, 30s)) {
                std::fprintf(stderr, "bench_readiness: a refresh never finished\n");
                return 1;
            }
        }
        std::vector<double> refs;
        std::size_t microphones = 0;
        for (int round = 0; round < kRounds; ++round) {
            const auto started = Clock::now();
            const vz::SoundServerPermissionProbe probe;
            const bool allowed = probe.microphoneAccess() == vz::SoundServerAccess::authorized &&
                                 probe.systemAudioAccess() == vz::SoundServerAccess::authorized;
            microphones +=
                vz::PulseCaptureBackend().microphones().value_or(std::vector<vz::SoundSource>{}).size() +
                (allowed ? 0 : 1000);
            refs.push_back(msSince(started));
        }
        std::printf("%d refreshes (%zu microphones listed, %zu by the probes)\n", kRounds,
                    model->readiness().audioInputs().size(), microphones / kRounds);
        report("readiness_provisional_ms", percentile(ours, 0.95), percentile(refs, 0.5), 5);
    }

    {
        vz::test::SilentSoundServer hung(folder / "hung-native");
        if (!hung.listening()) {
            std::fprintf(stderr, "bench_readiness: the silent socket could not be opened\n");
            return 1;
        }
        const auto probeStarted = Clock::now();
        const vz::SoundServerAccess probed = vz::SoundServerPermissionProbe().microphoneAccess();
        const double probeMs = msSince(probeStarted);

        // How steady the heartbeat is with nothing else to do, to tell the machine's own
        // scheduling noise from the model's.
        double idleGap = 0;
        {
            QTimer idle;
            idle.setTimerType(Qt::PreciseTimer);
            auto last = Clock::now();
            QObject::connect(&idle, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                idleGap = std::max(idleGap, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            });
            const auto idleStarted = Clock::now();
            last = idleStarted;
            idle.start(1);
            runEventsUntil([&] { return Clock::now() - idleStarted >= 10s; }, 11s);
        }

        auto monitoring = std::make_shared<vz::PulseSoundServerMonitoring>();
        auto model = makeModel(folder / "hung", monitoring);
        if (!model) {
            return 1;
        }
        // The permission guide keeps its 0.8 s re-check running all along.
        model->readiness().setShowPermissionGuide(true);

        // VZ_BENCH_GAPS=1 lists every gap over 10 ms.
        const bool showGaps = std::getenv("VZ_BENCH_GAPS") != nullptr;
        auto started = Clock::now();
        double longestGap = 0;
        int beats = 0;
        auto lastBeat = Clock::now();
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - lastBeat).count();
            if (gap > 10 && showGaps) {
                std::printf("gap of %.1f ms ending at %.0f ms\n", gap,
                            std::chrono::duration<double, std::milli>(now - started).count());
            }
            longestGap = std::max(longestGap, gap);
            lastBeat = now;
            ++beats;
        });
        QTimer refresh;
        int refreshes = 0;
        double longestRefresh = 0;
        QObject::connect(&refresh, &QTimer::timeout, [&] {
            const auto refreshStarted = Clock::now();
            model->readiness().refreshRuntimeReadiness();
            longestRefresh = std::max(longestRefresh, msSince(refreshStarted));
            ++refreshes;
        });
        started = Clock::now();
        lastBeat = started;
        heartbeat.start(1);
        refresh.start(250);
        runEventsUntil([&] { return Clock::now() - started >= 10s; }, 11s);
        heartbeat.stop();
        refresh.stop();
        std::printf(
            "%d heartbeats, %d readiness refreshes (longest %.2f ms); microphone %s; probe answered %s\n",
            beats, refreshes, longestRefresh,
            model->readiness().capturePermissions().microphone == vz::CapturePermissionValue::restricted
                ? "restricted"
                : "not restricted",
            probed == vz::SoundServerAccess::authorized ? "authorized" : "not authorized");
        std::printf("the same heartbeat with no model: longest gap %.3f ms\n", idleGap);
        report("ui_stall_server_hung_ms", longestGap, probeMs, 20);
    }
    return 0;
}
