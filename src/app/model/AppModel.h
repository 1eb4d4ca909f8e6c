#pragma once

#include "app/model/AppAreas.h"
#include "app/model/AppError.h"
#include "app/model/AppModelDependencies.h"
#include "app/model/AppSpeechModel.h"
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
    AppLibrary& library() { return m_areas->library(); }
    const AppLibrary& library() const { return m_areas->library(); }
    AppRecording& recording() { return m_areas->recording(); }
    const AppRecording& recording() const { return m_areas->recording(); }
    AppPlayback& playback() { return m_areas->playback(); }
    const AppPlayback& playback() const { return m_areas->playback(); }
    AppReadiness& readiness() { return m_areas->readiness(); }
    const AppReadiness& readiness() const { return m_areas->readiness(); }
    AppSpeechModel& speechModel() { return *m_speechModel; }
    const AppSpeechModel& speechModel() const { return *m_speechModel; }
    // The memo harnesses (choice, one model list and one install each) and the memo at the end
    // of the road.
    AppHarnesses& harnesses() { return m_areas->harnesses(); }
    const AppHarnesses& harnesses() const { return m_areas->harnesses(); }
    AppMemos& memos() { return m_areas->memos(); }
    const AppMemos& memos() const { return m_areas->memos(); }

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
    // The services the areas work on: those in `dependencies`, the standard ones for the rest.
    AppAreas::Services makeServices(const AppModelDependencies& dependencies,
                                    std::shared_ptr<FileStore> store);

    const AppLanguage m_appLanguage;

    // The agent tools' runners outlive the services (held by the areas) that refer to them.
    std::unique_ptr<SystemProcessRunner> m_codexRunner;
    std::unique_ptr<SystemProcessRunner> m_openCodeRunner;
    std::shared_ptr<QSettings> m_userDefaults;
    AppModelDependencies::Clock m_clock;
    // Made first: the speech service built with the model reports its downloads there.
    std::unique_ptr<AppSpeechModel> m_speechModel;

    bool m_isBusy{false};
    std::optional<QString> m_bannerMessage;
    // Whether the banner shown came through queueBannerMessage, and the alerts waiting behind it.
    bool m_bannerIsQueued = false;
    std::deque<QString> m_queuedBanners;

    int m_busyActionCount = 0;

    // The areas, made and started over the services above; they go first, and write every queued
    // save of the library before they do.
    std::unique_ptr<AppAreas::Host> m_areasHost;
    std::unique_ptr<AppAreas> m_areas;
};

} // namespace vz
