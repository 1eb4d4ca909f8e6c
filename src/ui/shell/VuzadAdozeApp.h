#pragma once

#include "app/shell/ApplicationDelegate.h"
#include "app/shell/DockIconPolicy.h"
#include "app/shell/MainWindowPresenter.h"
#include "app/tray/MenuBarStatusController.h"
#include "app/updater/AutoUpdateConfiguration.h"
#include "app/updater/AutoUpdateManager.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SettingsWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

class AppModel;
class QtWindowSystem;
class TrayHostWatcher;
class UpdateDialogs;
class X11StrayKeyReleaseFilter;

// The application object: owns the model, the update manager, the tray controller and the
// windows for the life of the process. Each time the main window's content comes on screen it
// starts auto-update (once per process), applies the stored taskbar choice, wires the reopen path
// and creates the tray item (once). The desktop's tray host may come later or come back: the item
// follows it, and so do the taskbar choice and what closing the main window does. Main thread
// only.
class VuzadAdozeApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kHideDockIconKey = "VuzadAdoze.hideDockIcon";

    struct Options {
        // The tray item, or none when the desktop has no tray. Default: the system tray, made
        // whenever a tray host is there.
        std::function<std::unique_ptr<TrayItem>()> trayItemFactory;
        // Default: the configuration of the environment and the build.
        std::optional<std::optional<AutoUpdateConfiguration>> updateConfiguration;
        // Default: our feed updater with dialogs over the main window.
        AutoUpdateManager::ControllerFactory updateControllerFactory;
        // Prints "vz-launch <event> <monotonic ns>" lines for the launch benchmark.
        bool reportLaunchTimes = false;
    };

    VuzadAdozeApp(std::unique_ptr<AppModel> model, Options options);
    ~VuzadAdozeApp() override;

    // The main window scene: makes the window the first time, shows it afterwards.
    void openMainWindow();
    void openSettings();
    // A later launch asked for the main window.
    void handleReopen(const QString& activationToken);

    AppModel& model() { return *m_model; }
    AutoUpdateManager& autoUpdateManager() { return *m_autoUpdateManager; }
    ApplicationDelegate& delegate() { return m_delegate; }
    MainWindowPresenter& presenter() { return *m_presenter; }
    DockIconPolicy& dockIconPolicy() { return *m_dockIconPolicy; }
    QtWindowSystem& windowSystem() { return *m_windowSystem; }
    MainWindow* mainWindow() const { return m_mainWindow; }
    SettingsWindow* settingsWindow() const { return m_settingsWindow; }
    MenuBarStatusController* statusBarController() const { return m_statusBarController.get(); }
    int appearanceHookRuns() const { return m_appearanceHookRuns; }

signals:
    void appearanceHookFinished();

private:
    void runAppearanceHook();
    void makeTrayItem();
    void followTrayHost(bool present);
    void showAbout();
    bool hideDockIcon() const;
    void reportLaunchTime(const char* event) const;

    std::unique_ptr<X11StrayKeyReleaseFilter> m_strayKeyReleases;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<UpdateDialogs> m_updateDialogs;
    std::unique_ptr<AutoUpdateManager> m_autoUpdateManager;
    std::unique_ptr<MenuBarStatusController> m_statusBarController;
    ApplicationDelegate m_delegate;
    Options m_options;
    std::unique_ptr<QtWindowSystem> m_windowSystem;
    std::unique_ptr<MainWindowPresenter> m_presenter;
    std::unique_ptr<DockIconPolicy> m_dockIconPolicy;
    TrayHostWatcher* m_trayHostWatcher = nullptr;
    QPointer<MainWindow> m_mainWindow;
    QPointer<SettingsWindow> m_settingsWindow;
    int m_appearanceHookRuns = 0;
    bool m_awaitingPresentedActivation = false;
};

} // namespace vz
