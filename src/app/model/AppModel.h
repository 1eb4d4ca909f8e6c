#pragma once

#include "app/model/AppError.h"
#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "app/model/AppModelDependencies.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppRecording.h"
#include "app/model/AppSpeechModel.h"
#include "app/model/SessionListWriter.h"
#include "core/base/IsoDateTime.h"
#include "core/process/SystemProcessRunner.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace vz {

// The one application state of the process: everything the windows and the tray show, and the
// operations that change it. Lives on the main thread; every property is read and written there.
//
// Assigning a property stores the value and notifies (its NOTIFY signal) only when the value
// differs from the current one; the side effects of an assignment (a stored choice written to
// the settings, the permission re-check timer) run either way.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy WRITE setIsBusy NOTIFY isBusyChanged)
    Q_PROPERTY(std::optional<QString> bannerMessage READ bannerMessage WRITE setBannerMessage NOTIFY
                   bannerMessageChanged)

public:
    // Builds the model and runs the start-up: language, library store (falling back to a private
    // folder under the cache folder for this run), services, stored choices, the library list and
    // the first refreshes. Fails only when neither library folder can be opened; the error is the
    // storage sentence to report before any window exists.
    static std::expected<std::unique_ptr<AppModel>, QString> create(AppModelDependencies dependencies = {});

    // As create(), for the application's entry point: when storage cannot be opened at all, the
    // sentence goes to standard error and the process ends with a failure status.
    static std::unique_ptr<AppModel> createOrExit(AppModelDependencies dependencies = {});

    ~AppModel() override;

    AppLanguage appLanguage() const { return m_appLanguage; }
    // The settings file the stored choices live in; the shell's own choices (taskbar, start at
    // login) use the same file.
    QSettings& userDefaults() const { return *m_userDefaults; }

    // The areas of the model, each with its own state, properties and signals.
    AppLibrary& library() { return *m_library; }
    const AppLibrary& library() const { return *m_library; }
    AppRecording& recording() { return *m_recording; }
    const AppRecording& recording() const { return *m_recording; }
    AppPlayback& playback() { return *m_playback; }
    const AppPlayback& playback() const { return *m_playback; }
    AppReadiness& readiness() { return *m_readiness; }
    const AppReadiness& readiness() const { return *m_readiness; }
    AppSpeechModel& speechModel() { return *m_speechModel; }
    const AppSpeechModel& speechModel() const { return *m_speechModel; }
    // The memo harnesses (choice, one model list and one install each) and the memo at the end
    // of the road.
    AppHarnesses& harnesses() { return *m_harnesses; }
    const AppHarnesses& harnesses() const { return *m_harnesses; }
    AppMemos& memos() { return *m_memos; }
    const AppMemos& memos() const { return *m_memos; }

    // What only the model holds: the busy flag and the banner.
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& bannerMessage() const { return m_bannerMessage; }
    void setIsBusy(bool value);
    // A message replaces the one shown (a later step of the same work has the last word); none
    // answers it, and the next alert waiting behind it takes its place.
    void setBannerMessage(const std::optional<QString>& value);
    // An alert that must be read whatever else is said: shown now when no banner is, else after
    // every alert before it has been answered. Nothing replaces it, and the same text never waits
    // twice. Faults found at launch and a lost microphone come this way.
    void queueBannerMessage(const QString& message);

    // Called once, on the main thread, when a long action ends; with the error nothing else
    // reported.
    using BusyFinish = std::function<void(std::optional<AppError>)>;
    // Runs one long user action: `operation` starts it and calls its finish when it is over.
    // isBusy stays true while any action runs; each end saves the list.
    void runBusy(const std::function<void(BusyFinish)>& operation);

    // Waits until every save of the list asked for so far is on disk (the exit does this too).
    void flushSessionSaves();

    // The model's clock: the system's, or the one a test injects.
    DateTime now() const { return m_clock(); }

    // Looks again at the sound server's inputs and at both capture permissions (see AppReadiness);
    // the window does this each time it is shown.
    void refreshAudioInputs();
    void refreshPermissions();

signals:
    void isBusyChanged();
    void bannerMessageChanged();

private:
    AppModel(AppModelDependencies dependencies, AppLanguage language, std::shared_ptr<FileStore> store,
             std::optional<QString> storageBanner);

    template <class T> void assign(T& member, const T& value, void (AppModel::*changed)()) {
        if (member == value) {
            member = value;
            return;
        }
        member = value;
        emit(this->*changed)();
    }

    // The settings file the stored choices live in when none is passed in:
    // $XDG_CONFIG_HOME/VuzadAdoze/VuzadAdoze.ini.
    static std::shared_ptr<QSettings> standardUserDefaults();
    void makeServices(AppModelDependencies& dependencies);
    // The library area.
    void makeLibrary(const AppModelDependencies& dependencies);
    // The readiness and playback areas.
    void makeReadinessAndPlayback(AppModelDependencies& dependencies);
    // The memo areas.
    void makeMemoAreas(const AppModelDependencies& dependencies);
    // The recording road.
    void makeRecording();

    const AppLanguage m_appLanguage;

    // The runners outlive the services that hold a reference to them.
    std::shared_ptr<SystemProcessRunner> m_ffmpegRunner;
    std::unique_ptr<SystemProcessRunner> m_codexRunner;
    std::unique_ptr<SystemProcessRunner> m_openCodeRunner;

    std::shared_ptr<FileStore> m_fileStore;
    std::shared_ptr<AudioCaptureService> m_recorder;
    std::shared_ptr<SpeechProcessing> m_speechProcessor;
    std::shared_ptr<CodexMemoService> m_codexMemoService;
    std::shared_ptr<OpenCodeMemoService> m_openCodeMemoService;
    std::shared_ptr<MemoGenerating> m_memoGenerator;
    std::shared_ptr<MemoGenerating> m_openCodeMemoGenerator;
    std::shared_ptr<QSettings> m_userDefaults;

    AppModelDependencies::Clock m_clock;
    RepeatingTimerFactory m_timerFactory;
    // Made first: the speech service built with the model reports its downloads there.
    std::unique_ptr<AppSpeechModel> m_speechModel;
    std::unique_ptr<AppPlayback> m_playback;

    bool m_isBusy{false};
    std::optional<QString> m_bannerMessage;
    // Whether the banner shown came through queueBannerMessage, and the alerts waiting behind it.
    bool m_bannerIsQueued = false;
    std::deque<QString> m_queuedBanners;

    int m_busyActionCount = 0;
    // Destroyed before everything but the readiness workers, so the exit writes every queued save
    // while the rest still exists.
    std::unique_ptr<SessionListWriter> m_sessionListWriter;
    // The list, the selection, the search index and deletion.
    std::unique_ptr<AppLibrary> m_library;

    // The recording road: start, chunks, stop and finalisation, start-up recovery.
    std::unique_ptr<AppRecording> m_recording;

    // Sound server and readiness. Its readiness checks still winding down end with it: declared after
    // everything they use, so they end first.
    std::unique_ptr<AppReadiness> m_readiness;

    // The memo areas.
    std::unique_ptr<AppHarnesses> m_harnesses;
    std::unique_ptr<AppMemos> m_memos;
};

} // namespace vz
