#pragma once

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"

#include "ManualTimer.h"
#include "AreaServices.h"
#include "StandInDependencies.h"

#include <QSettings>

#include <chrono>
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
// inputs and the permissions, then (on a sound-server monitor) it follows the server's news.
struct ReadinessAlone : AreaServices {
    struct Setup {
        std::vector<std::string> languages{"en-US"};
        CapturePermissionState permissions{CapturePermissionValue::authorized,
                                           CapturePermissionValue::denied};
        // Listed after System Default.
        std::vector<AudioInputDevice> microphones;
        std::shared_ptr<PermissionAssisting> assistant;
        // When given, the permissions and the microphones are read from this monitor as in the
        // program (`permissions` and `microphones` are then left unused), and its news is followed.
        std::shared_ptr<SoundServerMonitoring> monitor;
        // Writes what the settings hold before the area reads its stored choices.
        std::function<void(QSettings&)> stored;
        // The readiness list's clock; the system's when empty.
        std::function<DateTime()> clock;
        // The permission guide's re-check timers; ManualTimers (the last one in `lastTimer`) when
        // empty.
        RepeatingTimerFactory timers;
        // What the host does with a refresh's final list, as the model hands it to the harnesses.
        std::function<void(const RuntimeReadinessSnapshot&)> settled;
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
        void readinessSettled(const RuntimeReadinessSnapshot& snapshot) override {
            if (m_owner.settled) {
                m_owner.settled(snapshot);
            }
        }

    private:
        ReadinessAlone& m_owner;
    };

    AppLanguage language;
    CapturePermissionState permissions;
    std::vector<AudioInputDevice> microphones;
    std::vector<QString> banners;
    bool captureRunning = false;
    ManualTimer* lastTimer = nullptr;
    std::function<void(const RuntimeReadinessSnapshot&)> settled;
    std::unique_ptr<AppReadiness> readiness;

    ReadinessAlone() : ReadinessAlone(Setup{}) {}
    explicit ReadinessAlone(Setup setup)
        : AreaServices("vz-readiness"), language(preferredAppLanguage(setup.languages)),
          permissions(setup.permissions), microphones(std::move(setup.microphones)),
          settled(std::move(setup.settled)) {
        ReadinessDependencies dependencies = standInReadiness(permissions, microphones);
        dependencies.permissionAssistant = std::move(setup.assistant);
        if (setup.monitor) {
            dependencies.soundServerMonitor = setup.monitor;
            dependencies.capturePermissionProvider = nullptr;
            dependencies.audioInputProvider = nullptr;
        }
        if (setup.adjust) {
            setup.adjust(dependencies);
        }
        if (setup.stored) {
            setup.stored(*settings);
        }
        if (!setup.clock) {
            setup.clock = [] { return std::chrono::system_clock::now(); };
        }
        if (!setup.timers) {
            setup.timers = [this] {
                auto timer = std::make_unique<ManualTimer>();
                lastTimer = timer.get();
                return timer;
            };
        }
        readiness = std::make_unique<AppReadiness>(std::make_unique<Host>(*this), dependencies,
                                                   std::move(setup.clock), std::move(setup.timers));
        readiness->restoreStoredChoices();
        readiness->refreshAudioInputs();
        readiness->refreshPermissions();
        if (setup.monitor) {
            readiness->startPermissionActivationObserver();
        }
    }

    ReadinessAlone(const ReadinessAlone&) = delete;
    ReadinessAlone& operator=(const ReadinessAlone&) = delete;
};

} // namespace vz::test
