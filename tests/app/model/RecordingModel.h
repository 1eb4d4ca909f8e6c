#pragma once

#include "AppModelFixture.h"
#include "RecordingRoadFakes.h"
#include "support/WaitUntil.h"

#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// A model with the stand-ins, both permissions granted and one real microphone.
struct RecordingModel {
    AppModelFixture fixture;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeMemo> memo = std::make_shared<FakeMemo>();

    RecordingModel() {
        fixture.permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized};
    }

    // The fixture's dependencies with the stand-ins, an empty model list and two microphones.
    AppModelDependencies dependencies(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps = fixture.dependencies(std::move(languages));
        deps.recorder = recorder;
        deps.speechProcessor = speech;
        deps.memoGenerator = memo;
        deps.harnesses.codexModelCatalogProvider = [](CodexMemoService&, std::stop_token) {
            return std::expected<std::vector<CodexModelOption>, MemoGenerationError>(
                std::vector<CodexModelOption>{});
        };
        deps.readiness.audioInputProvider = [](AppLanguage) {
            return std::vector<AudioInputDevice>{{AudioInputDevice::kSystemDefaultID, "System Default", true},
                                                 {"desk-mic", "Desk Mic", false}};
        };
        return deps;
    }

    std::unique_ptr<AppModel> create(std::vector<std::string> languages = {"en-US"}) {
        testApplication();
        auto made = AppModel::create(dependencies(std::move(languages)));
        EXPECT_TRUE(made.has_value());
        if (!made) {
            return nullptr;
        }
        EXPECT_TRUE(waitUntil([&] { return !(*made)->readiness().runtimeReadiness().isRefreshing; }));
        EXPECT_TRUE(startUpReadsSettled(**made));
        return std::move(*made);
    }

    // Starts a recording and waits until its capture runs.
    static bool start(AppModel& model) {
        model.recording().startRecording();
        return waitUntil(
            [&] { return model.recording().recordingSessionID().has_value() && !model.isBusy(); });
    }
};

} // namespace vz::test
