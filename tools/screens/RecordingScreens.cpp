// The recording workspace's two cards on the demo library: idle, recording with and without
// levels, stopping, playback half-way, and the narrow capture card.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "ui/controls/BusyFlag.h"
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

QWidget* buildScene(AppLanguage language, Scene scene, bool withWaveform) {
    auto* page = new AppLiquidGlassBackground;
    AppModel& model = makeDemoModel(language, page);
    switch (scene) {
    case Scene::idle:
        model.library().select(std::nullopt);
        break;
    case Scene::recordingWithLevels:
        startDemoRecording(model);
        model.recording().setRecordingLevels(demoSpeechLevels());
        break;
    case Scene::recordingWithoutLevels:
        startDemoRecording(model);
        model.recording().setRecordingLevels({});
        break;
    case Scene::stopping:
        startDemoRecording(model);
        model.recording().setRecordingLevels(demoSpeechLevels());
        model.recording().setIsStoppingRecording(true);
        break;
    case Scene::playbackHalfWay:
        startDemoPlayback(model);
        break;
    }

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto* capture = new CaptureCard(model.library(), model.recording(), model.readiness(),
                                    *BusyFlag::following(model, &model), model.appLanguage(), page);
    column->addWidget(capture);
    if (withWaveform) {
        auto* waveform = new WaveformCard(page);
        waveform->setLanguage(language);
        // A fixed moment, so the placeholder wave is the same in every picture.
        waveform->setPhaseClock([] { return 700'000'000.25; });
        waveform->setValues(
            MainWorkspace::waveformValues(model.library(), model.recording(), model.playback()));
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
