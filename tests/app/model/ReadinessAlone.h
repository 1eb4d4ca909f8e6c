#pragma once

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"

#include "ManualTimer.h"
#include "AreaServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// The readiness area built alone, for the views that need nothing else: a host that stands in
// for the model on a private settings file, keeps the banners it is given and says a capture runs
// while the test sets `captureRunning`, and a sound server whose inputs and permissions the test
// sets. The readiness list's checks answer at once, as on a machine with neither agent tool, no
// speech model and no ffmpeg. Starts as the model starts the area: the stored choices, then the
// inputs and the permissions.
struct ReadinessAlone : AreaServices {
    struct Setup {
        std::vector<std::string> languages{"en-US"};
        CapturePermissionState permissions{CapturePermissionValue::authorized,
                                           CapturePermissionValue::denied};
        // Listed after System Default.
        std::vector<AudioInputDevice> microphones;
        std::shared_ptr<PermissionAssisting> assistant;
        // Changes what the area looks at before it is made.
        std::function<void(ReadinessDependencies&)> adjust;
    };

    class Host final : public AppReadiness::Host {
    public:
        explicit Host(ReadinessAlone& owner) : m_owner(owner) {}

        AppLanguage language() const override { return m_owner.language; }
        QSettings& settings() const override { return *m_owner.settings; }
        bool isCaptureRunning() const override { return m_owner.captureRunning; }
        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        std::shared_ptr<CodexMemoService> codexService() const override { return m_owner.codex; }
        std::shared_ptr<OpenCodeMemoService> openCodeService() const override { return m_owner.openCode; }
        void readinessSettled(const RuntimeReadinessSnapshot&) override {}

    private:
        ReadinessAlone& m_owner;
    };

    AppLanguage language;
    CapturePermissionState permissions;
    std::vector<AudioInputDevice> microphones;
    std::vector<QString> banners;
    bool captureRunning = false;
    ManualTimer* lastTimer = nullptr;
    std::unique_ptr<AppReadiness> readiness;

    ReadinessAlone() : ReadinessAlone(Setup{}) {}
    explicit ReadinessAlone(Setup setup)
        : AreaServices("vz-readiness"), language(preferredAppLanguage(setup.languages)),
          permissions(setup.permissions), microphones(std::move(setup.microphones)) {
        ReadinessDependencies dependencies;
        dependencies.permissionAssistant = std::move(setup.assistant);
        dependencies.codexReadinessProvider = [](CodexMemoService&, AppLanguage, std::stop_token) {
            return CodexReadiness{.status = CodexReadiness::Status::cliMissing};
        };
        dependencies.openCodeReadinessProvider = [](OpenCodeMemoService&, AppLanguage, std::stop_token) {
            return OpenCodeReadiness{.status = OpenCodeReadiness::Status::cliMissing};
        };
        dependencies.screenCaptureDisplayAvailability = [](const CapturePermissionState&) {
            return std::nullopt;
        };
        dependencies.speechModelReadinessProvider = [] { return SpeechModelReadiness{}; };
        dependencies.ffmpegExecutableProvider = [] { return std::nullopt; };
        dependencies.capturePermissionProvider = [this] { return permissions; };
        dependencies.audioInputProvider = [this](AppLanguage inputLanguage) {
            std::vector<AudioInputDevice> inputs{
                {AudioInputDevice::kSystemDefaultID,
                 AppLocalization::value(AppText::systemDefault, inputLanguage).toStdString(), true}};
            inputs.insert(inputs.end(), microphones.begin(), microphones.end());
            return inputs;
        };
        if (setup.adjust) {
            setup.adjust(dependencies);
        }
        readiness = std::make_unique<AppReadiness>(
            std::make_unique<Host>(*this), dependencies, [] { return std::chrono::system_clock::now(); },
            [this] {
                auto timer = std::make_unique<ManualTimer>();
                lastTimer = timer.get();
                return timer;
            });
        readiness->restoreStoredChoices();
        readiness->refreshAudioInputs();
        readiness->refreshPermissions();
    }

    ReadinessAlone(const ReadinessAlone&) = delete;
    ReadinessAlone& operator=(const ReadinessAlone&) = delete;
};

} // namespace vz::test
