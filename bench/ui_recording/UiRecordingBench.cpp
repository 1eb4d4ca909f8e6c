// Records for 30 seconds through the application model on a private headless sound server while
// speech plays into the microphone and the speakers, with the recording workspace's two cards in
// a 1320 × 820 window fed from the model the way the workspace column feeds them. Measures on
// the UI thread the frame time (from the window's update request to the end of its paint and
// flush) and the CPU time (CLOCK_THREAD_CPUTIME_ID) over the run; then the same again with
// reduce motion on. Needs a display (run-benchmarks.sh gives it a private X server).
#include "app/model/AppModel.h"
#include "app/model/PulseSoundServerMonitoring.h"
#include "media/speech/SpeechProcessing.h"
#include "support/HeadlessSoundServer.h"
#include "support/TempDir.h"
#include "ui/controls/BusyFlag.h"
#include "ui/main/MainWorkspace.h"
#include "ui/recording/CaptureCard.h"
#include "ui/recording/WaveformCard.h"
#include "ui/theme/Theme.h"
#include "ui/window/AppLiquidGlassBackground.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWindowWidth = 1320;
constexpr int kWindowHeight = 820;
constexpr int kMeasuredMilliseconds = 30'000;
constexpr double kFrameTargetMilliseconds = 8;
constexpr double kCpuTargetPercent = 5;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times every update request of every window: the repaint and flush happen inside it.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (measuring && event->type() == QEvent::Paint) {
            ++paints[receiver->metaObject()->className()];
        }
        if (!measuring || event->type() != QEvent::UpdateRequest) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        frameMilliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        return result;
    }

    bool measuring = false;
    std::vector<double> frameMilliseconds;
    // Paint events by widget class, to see what the frames were spent on.
    std::map<std::string, int> paints;
};

// A real event loop: the thread sleeps between events, so its CPU time is the interface's own.
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runEventsUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The stop's processing is not measured: every transcription finds no speech at once.
class SilentSpeechProcessor final : public vz::SpeechProcessing {
public:
    std::expected<vz::TranscriptDocument, vz::SpeechProcessingFailure>
    transcribeAndDiarize(const std::filesystem::path&, const vz::Uuid&, const std::optional<std::string>&,
                         double, std::stop_token) override {
        return std::unexpected(vz::SpeechProcessingError::emptyTranscript());
    }
    std::expected<vz::TranscriptDocument, vz::SpeechProcessingFailure>
    relabelSpeakers(const vz::TranscriptDocument&, const std::filesystem::path&, std::stop_token) override {
        return std::unexpected(vz::SpeechProcessingError::emptyTranscript());
    }
};

struct Figures {
    double frameP95Milliseconds = 0;
    double cpuPercent = 0;
    std::size_t frames = 0;
};

Figures measure(TimingApplication& app) {
    app.frameMilliseconds.clear();
    app.paints.clear();
    app.measuring = true;
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // VZ_BENCH_MILLISECONDS shortens the run while looking into a figure.
    const char* override = std::getenv("VZ_BENCH_MILLISECONDS");
    runEventsFor(override ? std::max(1000, std::atoi(override)) : kMeasuredMilliseconds);
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    app.measuring = false;
    for (const auto& [name, count] : app.paints) {
        std::printf("# %s painted %.1f times a second\n", name.c_str(), count / wallSeconds);
    }
    Figures figures;
    std::vector<double> frames = app.frameMilliseconds;
    figures.frames = frames.size();
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        figures.frameP95Milliseconds = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
    }
    figures.cpuPercent = cpu / wallSeconds * 100;
    return figures;
}

void print(const Figures& figures, const char* suffix) {
    std::printf("# %zu frames\n", figures.frames);
    std::printf("BENCH ui_recording_frame_p95%s ours=%.2f ref=- ratio=- target=<=8ms met=%s\n", suffix,
                figures.frameP95Milliseconds,
                figures.frameP95Milliseconds <= kFrameTargetMilliseconds ? "yes" : "no");
    std::printf("BENCH ui_recording_cpu%s ours=%.2f ref=- ratio=- target=<=5%% met=%s\n", suffix,
                figures.cpuPercent, figures.cpuPercent <= kCpuTargetPercent ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto server = vz::test::HeadlessSoundServer::start(error);
    if (!server) {
        std::fprintf(stderr, "no sound server: %s\n", error.c_str());
        return 1;
    }
    vz::test::SpeechPlayer microphone(*server, vz::test::HeadlessSoundServer::kMicrophoneFeedSink);
    vz::test::SpeechPlayer speakers(*server, vz::test::HeadlessSoundServer::kSpeakerSink);

    TimingApplication app(argc, argv);
    vz::Theme::instance().installApplicationStyle();
    vz::Theme::instance().setAppearance(vz::AppAppearanceScheme::light, false);

    vz::test::TempDir folder("vz-bench-ui-recording");
    vz::AppModelDependencies dependencies;
    dependencies.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    dependencies.preferredLanguages = std::vector<std::string>{"en-US"};
    dependencies.fallbackParentDirectory = folder / "cache";
    const auto root = folder / "library";
    dependencies.fileStoreFactory = [root](const std::optional<std::filesystem::path>& chosen) {
        return vz::FileStore::open(chosen.value_or(root));
    };
    // The memo tools and speech models are not what is measured: nothing is looked up or loaded.
    dependencies.readiness.codexReadinessProvider = [](vz::CodexMemoService&, vz::AppLanguage,
                                                       std::stop_token) {
        return vz::CodexReadiness{.status = vz::CodexReadiness::Status::cliMissing};
    };
    dependencies.readiness.openCodeReadinessProvider = [](vz::OpenCodeMemoService&, vz::AppLanguage,
                                                          std::stop_token) {
        return vz::OpenCodeReadiness{.status = vz::OpenCodeReadiness::Status::cliMissing};
    };
    dependencies.readiness.speechModelReadinessProvider = [] { return vz::SpeechModelReadiness{}; };
    dependencies.speechProcessor = std::make_shared<SilentSpeechProcessor>();
    // Permissions and microphones come from the private server, as in the application.
    dependencies.readiness.soundServerMonitor = std::make_shared<vz::PulseSoundServerMonitoring>();
    auto created = vz::AppModel::create(std::move(dependencies));
    if (!created) {
        std::fprintf(stderr, "no model: %s\n", created.error().toUtf8().constData());
        return 1;
    }
    std::unique_ptr<vz::AppModel> model = std::move(*created);

    auto window = std::make_unique<vz::AppLiquidGlassBackground>();
    window->resize(kWindowWidth, kWindowHeight);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    column->addWidget(new vz::CaptureCard(model->library(), model->recording(), model->readiness(),
                                          *vz::BusyFlag::following(*model, model.get()), model->appLanguage(),
                                          window.get()));
    auto* waveform = new vz::WaveformCard(window.get());
    waveform->setOnTogglePlayback([&model] { model->playback().togglePlayback(); });
    waveform->setOnSeek([&model](double fraction) { model->playback().seekPlayback(fraction); });
    column->addWidget(waveform);
    column->addStretch(1);
    const auto feed = [&model, waveform] {
        waveform->setValues(
            vz::MainWorkspace::waveformValues(model->library(), model->recording(), model->playback()));
    };
    for (auto signal : {&vz::AppLibrary::selectedSessionIDChanged, &vz::AppLibrary::sessionsChanged}) {
        QObject::connect(&model->library(), signal, waveform, feed);
    }
    for (auto signal :
         {&vz::AppRecording::recordingLevelsChanged, &vz::AppRecording::recordingElapsedChanged}) {
        QObject::connect(&model->recording(), signal, waveform, feed);
    }
    for (auto signal :
         {&vz::AppPlayback::selectedAudioWaveformChanged, &vz::AppPlayback::playbackCurrentTimeChanged}) {
        QObject::connect(&model->playback(), signal, waveform, feed);
    }
    feed();
    window->show();

    // Wait for the sound server's first look, then record.
    if (!runEventsUntil([&] { return model->readiness().canRecordWithCurrentSetup(); }, 10'000)) {
        std::fprintf(stderr, "the sound server's microphone and output were not seen\n");
        return 1;
    }
    model->recording().startRecording();
    if (!runEventsUntil(
            [&] {
                return model->recording().recordingSessionID().has_value() &&
                       model->recording().recordingElapsed() > 1;
            },
            15'000)) {
        std::fprintf(stderr, "the recording did not start: %s\n",
                     model->bannerMessage().value_or(QString()).toUtf8().constData());
        return 1;
    }

    print(measure(app), "");
    vz::Theme::instance().setAppearance(vz::AppAppearanceScheme::light, true);
    print(measure(app), "_reduce_motion");

    model->recording().stopRecording();
    runEventsUntil([&] { return !model->recording().isStoppingRecording(); }, 20'000);
    window.reset();
    model.reset();
    return 0;
}
