// The recording workspace's two cards on the demo library: idle, recording with and without
// levels, stopping, playback half-way, and the narrow capture card.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "ui/main/MainWorkspace.h"
#include "ui/recording/CaptureCard.h"
#include "ui/recording/WaveformCard.h"
#include "ui/window/AppLiquidGlassBackground.h"

#include <QVBoxLayout>

#include <cmath>

namespace vz::screens {

namespace {

enum class Scene {
    idle,
    recordingWithLevels,
    recordingWithoutLevels,
    stopping,
    playbackHalfWay,
};

// Live levels of someone speaking: syllables over a quiet room.
std::vector<double> speechLevels() {
    std::vector<double> levels;
    for (int i = 0; i < static_cast<int>(AppModel::kRecordingLevelCount); ++i) {
        const double syllable = std::abs(std::sin(i * 0.9)) * (0.5 + 0.5 * std::sin(i * 0.23));
        levels.push_back(0.08 + 0.7 * syllable);
    }
    return levels;
}

void startFakeRecording(AppModel& model) {
    RecordingSession session;
    session.id = Uuid::generate();
    session.title = "Weekly sync";
    session.startedAt = std::chrono::sys_seconds(std::chrono::seconds(kDemoNowUnixSeconds - 754));
    session.sourceMode = model.selectedSourceMode();
    session.state = ProcessingState::recording;
    std::vector<RecordingSession> sessions = model.sessions();
    sessions.insert(sessions.begin(), session);
    model.setSessions(sessions);
    model.setSelectedSessionID(session.id);
    model.setRecordingSessionID(session.id);
    model.setRecordingElapsed(754.6);
}

QWidget* buildScene(AppLanguage language, Scene scene, bool withWaveform) {
    auto* page = new AppLiquidGlassBackground;
    AppModel& model = makeDemoModel(language, page);
    switch (scene) {
    case Scene::idle:
        model.select(std::nullopt);
        break;
    case Scene::recordingWithLevels:
        startFakeRecording(model);
        model.setRecordingLevels(speechLevels());
        break;
    case Scene::recordingWithoutLevels:
        startFakeRecording(model);
        model.setRecordingLevels({});
        break;
    case Scene::stopping:
        startFakeRecording(model);
        model.setRecordingLevels(speechLevels());
        model.setIsStoppingRecording(true);
        break;
    case Scene::playbackHalfWay:
        if (const auto session = model.selectedSession()) {
            model.setPlaybackSessionID(session->id);
            model.setPlaybackDuration(session->duration);
            model.setPlaybackCurrentTime(session->duration / 2);
            model.setIsPlaybackActive(true);
            std::vector<double> waveform;
            for (int i = 0; i < AppModel::kWaveformLevelCount; ++i) {
                waveform.push_back(0.12 +
                                   0.6 * std::abs(std::sin(i * 0.37)) * (0.6 + 0.4 * std::cos(i * 0.11)));
            }
            model.setSelectedAudioWaveform(waveform);
        }
        break;
    }

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto* capture = new CaptureCard(model, page);
    column->addWidget(capture);
    if (withWaveform) {
        auto* waveform = new WaveformCard(page);
        waveform->setLanguage(language);
        // A fixed moment, so the placeholder wave is the same in every picture.
        waveform->setPhaseClock([] { return 700'000'000.25; });
        waveform->setValues(MainWorkspace::waveformValues(model));
        column->addWidget(waveform);
    }
    column->addStretch(1);
    return page;
}

const ScreenPageRegistration kIdle{
    {"recording-idle", {860, 520}, [](AppLanguage l) { return buildScene(l, Scene::idle, true); }}};
const ScreenPageRegistration kLevels{{"recording-live-levels", {860, 520}, [](AppLanguage l) {
                                          return buildScene(l, Scene::recordingWithLevels, true);
                                      }}};
const ScreenPageRegistration kNoLevels{{"recording-no-levels", {860, 520}, [](AppLanguage l) {
                                            return buildScene(l, Scene::recordingWithoutLevels, true);
                                        }}};
const ScreenPageRegistration kStopping{
    {"recording-stopping", {860, 520}, [](AppLanguage l) { return buildScene(l, Scene::stopping, true); }}};
const ScreenPageRegistration kPlayback{{"recording-playback-half-way", {860, 520}, [](AppLanguage l) {
                                            return buildScene(l, Scene::playbackHalfWay, true);
                                        }}};
const ScreenPageRegistration kNarrow{
    {"recording-narrow-card", {460, 520}, [](AppLanguage l) { return buildScene(l, Scene::idle, false); }}};

} // namespace

} // namespace vz::screens
