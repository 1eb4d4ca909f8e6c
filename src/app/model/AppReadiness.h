#pragma once

#include "app/base/BackgroundWorkers.h"
#include "app/model/PermissionAssisting.h"
#include "app/model/ReadinessDependencies.h"
#include "app/model/RepeatingTimer.h"
#include "app/model/SoundServerMonitoring.h"
#include "app/readiness/AudioInputDevice.h"
#include "app/readiness/CapturePermissionState.h"
#include "app/readiness/RuntimeReadinessSnapshot.h"
#include "core/base/IsoDateTime.h"
#include "core/records/SourceMode.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class QSettings;

namespace vz {

// What the sound server says (permissions, microphones) and whether the machine is ready to
// record and write memos: a provisional readiness list at once from what the main thread knows,
// then the slow checks (both agent tools, the sound output, the speech-model cache) on worker
// threads. Lives on the main thread; every property is read and written there.
class AppReadiness : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<vz::AudioInputDevice> audioInputs READ audioInputs WRITE setAudioInputs NOTIFY
                   audioInputsChanged)
    Q_PROPERTY(vz::CapturePermissionState capturePermissions READ capturePermissions WRITE
                   setCapturePermissions NOTIFY capturePermissionsChanged)
    Q_PROPERTY(bool showPermissionGuide READ showPermissionGuide WRITE setShowPermissionGuide NOTIFY
                   showPermissionGuideChanged)
    Q_PROPERTY(vz::RuntimeReadinessSnapshot runtimeReadiness READ runtimeReadiness WRITE setRuntimeReadiness
                   NOTIFY runtimeReadinessChanged)
    Q_PROPERTY(QString selectedMicrophoneID READ selectedMicrophoneID WRITE setSelectedMicrophoneID NOTIFY
                   selectedMicrophoneIDChanged)
    Q_PROPERTY(vz::SourceMode selectedSourceMode READ selectedSourceMode WRITE setSelectedSourceMode NOTIFY
                   selectedSourceModeChanged)

public:
    // What the area asks of the rest of the application. The model is the host in the program; a
    // test can stand in for it to build this area alone.
    class Host {
    public:
        virtual ~Host() = default;
        // The language of the texts the area makes.
        virtual AppLanguage language() const = 0;
        // Where the chosen microphone and capture mode are stored.
        virtual QSettings& settings() const = 0;
        // Whether a capture runs or is being stopped: it keeps its input while it does.
        virtual bool isCaptureRunning() const = 0;
        virtual void showBanner(const QString& message) = 0;
        // The agent tools the readiness list checks.
        virtual std::shared_ptr<CodexMemoService> codexService() const = 0;
        virtual std::shared_ptr<OpenCodeMemoService> openCodeService() const = 0;
        // A refresh has published its final list.
        virtual void readinessSettled(const RuntimeReadinessSnapshot& snapshot) = 0;
    };

    static constexpr double kPermissionRefreshIntervalSeconds = 0.8;
    // The stored choices' settings keys.
    static constexpr const char* kSelectedMicrophoneKey = "VuzadAdoze.selectedMicrophoneID";
    static constexpr const char* kSelectedSourceModeKey = "VuzadAdoze.selectedSourceMode";

    // Takes the sound-server monitor, the permission assistant and the readiness providers out of
    // `dependencies` (the defaults where none is given); `host` gives the rest.
    AppReadiness(std::unique_ptr<Host> host, const ReadinessDependencies& dependencies,
                 std::function<DateTime()> clock, RepeatingTimerFactory timerFactory);
    ~AppReadiness() override;

    const std::vector<vz::AudioInputDevice>& audioInputs() const { return m_audioInputs; }
    const vz::CapturePermissionState& capturePermissions() const { return m_capturePermissions; }
    bool showPermissionGuide() const { return m_showPermissionGuide; }
    const vz::RuntimeReadinessSnapshot& runtimeReadiness() const { return m_runtimeReadiness; }
    // The chosen microphone and capture mode; each assignment stores the choice in the settings,
    // also when it is unchanged.
    const QString& selectedMicrophoneID() const { return m_selectedMicrophoneID; }
    vz::SourceMode selectedSourceMode() const { return m_selectedSourceMode; }
    // The language of the texts this area makes (the host's).
    AppLanguage language() const { return m_host->language(); }

    void setAudioInputs(const std::vector<vz::AudioInputDevice>& value);
    void setCapturePermissions(const vz::CapturePermissionState& value);
    // Showing the guide re-checks the permissions every kPermissionRefreshIntervalSeconds.
    void setShowPermissionGuide(bool value);
    void setRuntimeReadiness(const vz::RuntimeReadinessSnapshot& value);
    void setSelectedMicrophoneID(const QString& value);
    void setSelectedSourceMode(vz::SourceMode value);
    // Takes the stored microphone as it is, without writing it back; the capture mode goes
    // through its property, so a missing or invalid value is stored at once.
    void restoreStoredChoices();

    // The permissions and microphones as the sound-server monitor last saw them; without a monitor
    // no sound server is assumed.
    CapturePermissionState currentCapturePermissions() const;
    std::vector<AudioInputDevice> currentAudioInputs(AppLanguage language) const;

    void refreshAudioInputs();
    void refreshPermissions();
    // The refresh a user asks for: the inputs and permissions as last seen, and a new look at a
    // sound server that was away, so one that has come back shows without waiting for the monitor's
    // next try. What that look finds arrives as the monitor's change.
    void refreshFromSoundServer();
    // Follows the application's activation and the sound server's changes.
    void startPermissionActivationObserver();
    void refreshRuntimeReadiness();

    // A microphone mode needs a real microphone, the System Default entry alone is not one.
    bool hasRequiredAudioInput(SourceMode mode) const;
    bool canRecordWithCurrentSetup() const;

    // The microphone's access is granted in the desktop's sound settings, so the guide always
    // shows; system audio has nothing to ask for and the guide shows only while it is missing.
    void requestMicrophoneAccess(std::optional<QRect> sourceFrameInScreen);
    void requestScreenRecordingAccess(std::optional<QRect> sourceFrameInScreen);
    PermissionAssisting* permissionAssistant() const { return m_permissionAssistant.get(); }

    // The readiness providers' defaults. A Codex check still running after this long gives the
    // time-out row; an OpenCode check, whose two listings take seconds each (one after the other
    // on a home where the tool has never run), gets as long as the harness allows both listings
    // (and a little to find the tool) and shows as still checking past the Codex bound.
    static constexpr std::chrono::milliseconds kCodexReadinessLimit{3000};
    static constexpr std::chrono::milliseconds kOpenCodeReadinessLimit{
        static_cast<std::int64_t>((OpenCodeMemoService::kCredentialListingTimeoutSeconds +
                                   OpenCodeMemoService::kModelListingTimeoutSeconds) *
                                  1000) +
        5000};
    static constexpr std::chrono::milliseconds kDisplayProbeLimit{2000};
    static CodexReadiness codexReadinessWithTimeout(CodexMemoService& service, AppLanguage language,
                                                    std::stop_token stop);
    static OpenCodeReadiness
    openCodeReadinessWithTimeout(OpenCodeMemoService& service, AppLanguage language, std::stop_token stop,
                                 std::chrono::milliseconds limit = kOpenCodeReadinessLimit);
    static bool isWhisperModelCached(const std::string& modelName);
    static bool isSpeakerModelCached();
    // The speech models' cache folder of one hub repository ("organisation/name").
    static std::filesystem::path huggingFaceModelRepoCache(std::string_view repositoryId);
    // Every folder below `folder`, hidden ones and their contents left out; empty when it is not
    // there or cannot be read.
    static std::vector<std::filesystem::path> directoryTree(const std::filesystem::path& folder);
    // Whether the default output has a monitor to capture; none until system audio is allowed.
    static std::optional<bool> screenCaptureDisplayAvailable(const SoundServerMonitoring* monitor,
                                                             const CapturePermissionState& permissions);

signals:
    void audioInputsChanged();
    void capturePermissionsChanged();
    void showPermissionGuideChanged();
    void runtimeReadinessChanged();
    void selectedMicrophoneIDChanged();
    void selectedSourceModeChanged();

private:
    struct ReadinessInputs;

    template <class T> void assign(T& member, const T& value, void (AppReadiness::*changed)()) {
        if (member == value) {
            member = value;
            return;
        }
        member = value;
        emit(this->*changed)();
    }

    // The System Default entry, then `devices` in the order of the interface language's names.
    static std::vector<AudioInputDevice> withSystemDefault(std::vector<AudioInputDevice> devices,
                                                           AppLanguage language);
    void updatePermissionPolling();
    void publishRuntimeReadiness(const RuntimeReadinessSnapshot& snapshot, bool final);

    std::unique_ptr<Host> m_host;
    std::function<DateTime()> m_clock;
    RepeatingTimerFactory m_timerFactory;
    std::shared_ptr<SoundServerMonitoring> m_soundServerMonitor;
    std::shared_ptr<PermissionAssisting> m_permissionAssistant;

    ReadinessDependencies::CapturePermissionProvider m_capturePermissionProvider;
    ReadinessDependencies::CodexReadinessProvider m_codexReadinessProvider;
    ReadinessDependencies::OpenCodeReadinessProvider m_openCodeReadinessProvider;
    ReadinessDependencies::SpeechModelReadinessProvider m_speechModelReadinessProvider;
    ReadinessDependencies::ScreenCaptureDisplayAvailability m_screenCaptureDisplayAvailability;
    ReadinessDependencies::FFmpegExecutableProvider m_ffmpegExecutableProvider;
    // Empty: the inputs come from the sound-server monitor.
    ReadinessDependencies::AudioInputProvider m_audioInputProvider;

    std::vector<vz::AudioInputDevice> m_audioInputs;
    vz::CapturePermissionState m_capturePermissions;
    bool m_showPermissionGuide{false};
    vz::RuntimeReadinessSnapshot m_runtimeReadiness{
        vz::RuntimeReadinessSnapshot::initial(vz::AppLanguage::english)};
    QString m_selectedMicrophoneID;
    vz::SourceMode m_selectedSourceMode{vz::SourceMode::microphoneAndSystem};

    std::unique_ptr<RepeatingTimer> m_permissionRefreshTimer;
    QMetaObject::Connection m_appActivationObserver;
    QMetaObject::Connection m_soundServerObserver;
    // Requesting a stop supersedes the running refresh: it publishes nothing more.
    std::optional<std::stop_source> m_runtimeReadinessTask;
    // Readiness checks still winding down; declared last so they end before anything they use.
    using Workers = BackgroundWorkers<AppReadiness>;
    Workers m_workers;
};

} // namespace vz
