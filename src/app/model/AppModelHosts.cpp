/*
 * Builds, for each area of the model, a host that answers the area's requests by forwarding them
 * to the AppModel and to its other areas, so an area reaches another only through the model. Each
 * host holds just a reference to the model, which must outlive it. Most hosts replace the banner
 * through setBannerMessage; the readiness host queues its alert instead, and the memo and
 * recording hosts share the model's single busy count.
 */
#include "app/model/AppModelHosts.h"

#include "app/model/AppModel.h"

namespace vz {

namespace {

// Lets the library stop or check playback, reset the selected waveform, ask whether a recording is
// stopping and drop a session's chunks, all through the model's other areas.
class LibraryHost final : public AppLibrary::Host {
public:
    explicit LibraryHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    std::optional<Uuid> playbackSessionID() const override { return m_model.playback().playbackSessionID(); }
    void stopPlayback() override { m_model.playback().stopPlayback(); }
    void clearWaveform() override { m_model.playback().clearSelectedWaveform(); }
    void refreshWaveform() override { m_model.playback().refreshSelectedWaveform(); }
    bool isStoppingRecording() const override { return m_model.recording().isStoppingRecording(); }
    void forgetChunks(const Uuid& sessionId) override { m_model.recording().chunks().forget(sessionId); }

private:
    AppModel& m_model;
};

// Playback reads the selection from the library instead of holding its own copy.
class PlaybackHost final : public AppPlayback::Host {
public:
    explicit PlaybackHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    std::optional<Uuid> selectedSessionID() const override { return m_model.library().selectedSessionID(); }
    std::optional<RecordingSession> selectedSession() const override {
        return m_model.library().selectedSession();
    }

private:
    AppModel& m_model;
};

class ReadinessHost final : public AppReadiness::Host {
public:
    explicit ReadinessHost(AppModel& model) : m_model(model) {}

    AppLanguage language() const override { return m_model.appLanguage(); }
    QSettings& settings() const override { return m_model.userDefaults(); }
    // Capture counts as running both while a session is recorded and while a stop is still in
    // progress.
    bool isCaptureRunning() const override {
        return m_model.recording().recordingSessionID() || m_model.recording().isStoppingRecording();
    }
    // Its one alert (a lost microphone) may come while an alert of the launch is still open.
    void showBanner(const QString& message) override { m_model.queueBannerMessage(message); }
    std::shared_ptr<CodexMemoService> codexService() const override { return m_model.codexMemoService(); }
    std::shared_ptr<OpenCodeMemoService> openCodeService() const override {
        return m_model.openCodeMemoService();
    }
    // Each settled readiness snapshot is handed on to the harnesses.
    void readinessSettled(const RuntimeReadinessSnapshot& snapshot) override {
        m_model.harnesses().followSettledReadiness(snapshot);
    }

private:
    AppModel& m_model;
};

class HarnessesHost final : public HarnessHost {
public:
    explicit HarnessesHost(AppModel& model) : m_model(model) {}

    AppLanguage language() const override { return m_model.appLanguage(); }
    QSettings& settings() const override { return m_model.userDefaults(); }
    std::shared_ptr<CodexMemoService> codexService() const override { return m_model.codexMemoService(); }
    std::shared_ptr<OpenCodeMemoService> openCodeService() const override {
        return m_model.openCodeMemoService();
    }
    const RuntimeReadinessSnapshot& runtimeReadiness() const override {
        return m_model.readiness().runtimeReadiness();
    }
    void refreshRuntimeReadiness() override { m_model.readiness().refreshRuntimeReadiness(); }
    // Both access requests pass std::nullopt for their optional argument.
    void requestMicrophoneAccess() override { m_model.readiness().requestMicrophoneAccess(std::nullopt); }
    void requestScreenRecordingAccess() override {
        m_model.readiness().requestScreenRecordingAccess(std::nullopt);
    }
    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }

private:
    AppModel& m_model;
};

class MemosHost final : public AppMemos::Host {
public:
    explicit MemosHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    // Memo actions go through the model's runBusy, so they share one busy count with recording.
    void runBusy(const std::function<void(AppMemos::Finish)>& operation) override {
        m_model.runBusy(operation);
    }

private:
    AppModel& m_model;
};

class RecordingHost final : public AppRecording::Host {
public:
    explicit RecordingHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    bool isBusy() const override { return m_model.isBusy(); }
    // The recording host can also read the busy flag, while the memo host can only run actions
    // under it.
    void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) override {
        m_model.runBusy(operation);
    }

private:
    AppModel& m_model;
};

} // namespace

// Each factory returns a new host that the caller owns; the model passed in must outlive it.
std::unique_ptr<AppLibrary::Host> AppModelHosts::library(AppModel& model) {
    return std::make_unique<LibraryHost>(model);
}

std::unique_ptr<AppPlayback::Host> AppModelHosts::playback(AppModel& model) {
    return std::make_unique<PlaybackHost>(model);
}

std::unique_ptr<AppReadiness::Host> AppModelHosts::readiness(AppModel& model) {
    return std::make_unique<ReadinessHost>(model);
}

std::unique_ptr<HarnessHost> AppModelHosts::harnesses(AppModel& model) {
    return std::make_unique<HarnessesHost>(model);
}

std::unique_ptr<AppMemos::Host> AppModelHosts::memos(AppModel& model) {
    return std::make_unique<MemosHost>(model);
}

std::unique_ptr<AppRecording::Host> AppModelHosts::recording(AppModel& model) {
    return std::make_unique<RecordingHost>(model);
}

} // namespace vz
