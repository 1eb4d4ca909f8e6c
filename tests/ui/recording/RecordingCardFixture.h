#pragma once

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/model/AppModelFixture.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "ui/main/BusyFlag.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// A real model on temporary folders with both permissions granted and one real microphone, for
// the capture and waveform cards.
struct RecordingCardFixture {
    AppModelFixture fixture;
    std::vector<AudioInputDevice> microphones{{"mic-1", "Mic <b>&</b> 2", false}};
    std::unique_ptr<AppModel> model;
    // The model's busy flag, as the window hands it to the cards.
    BusyFlag* busy = nullptr;

    explicit RecordingCardFixture(std::vector<std::string> languages = {"en-US"}) {
        guiApp();
        fixture.permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized};
        AppModelDependencies dependencies = fixture.dependencies(std::move(languages));
        dependencies.audioInputProvider = [this](AppLanguage language) {
            std::vector<AudioInputDevice> inputs{
                {AudioInputDevice::kSystemDefaultID,
                 AppLocalization::value(AppText::systemDefault, language).toStdString(), true}};
            inputs.insert(inputs.end(), microphones.begin(), microphones.end());
            return inputs;
        };
        auto created = AppModel::create(std::move(dependencies));
        if (!created) {
            ADD_FAILURE() << created.error().toStdString();
            return;
        }
        model = std::move(*created);
        busy = BusyFlag::following(*model, model.get());
        model->refreshAudioInputs();
        model->refreshPermissions();
    }

    // A session of the library, selected; `recording` makes it the running capture.
    RecordingSession selectSession(ProcessingState state, bool running) {
        RecordingSession session = fullSession("Take", "2026-02-01T12:00:00Z");
        session.state = state;
        std::vector<RecordingSession> sessions = model->library().sessions();
        sessions.insert(sessions.begin(), session);
        model->library().setSessions(sessions);
        model->library().setSelectedSessionID(session.id);
        if (running) {
            model->recording().setRecordingSessionID(session.id);
        }
        return session;
    }
};

} // namespace vz::test
