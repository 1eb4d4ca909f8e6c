#include "ui/shell/VuzadAdozeApp.h"

#include "app/model/AppModel.h"
#include "app/updater/FeedAutoUpdateController.h"
#include "platform/desktop/X11StrayKeyReleaseFilter.h"
#include "ui/controls/FocusKeeper.h"
#include "ui/controls/KeyboardContextMenu.h"
#include "ui/controls/MenuItemShortcuts.h"
#include "ui/controls/ModalAlert.h"
#include "ui/main/ContentView.h"
#include "ui/shell/ApplicationMenu.h"
#include "ui/shell/FocusRoundTripReplay.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QtTranslations.h"
#include "ui/shell/QtWindowSystem.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/shell/SystemTrayItem.h"
#include "ui/shell/TrayHostWatcher.h"
#include "ui/shell/UpdateDialogs.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <time.h>

namespace vz {

namespace {

QLocale localeFor(AppLanguage language) {
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return QLocale(QStringLiteral("pt_BR"));
    case AppLanguage::spanish:
        return QLocale(QStringLiteral("es"));
    case AppLanguage::english:
        break;
    }
    return QLocale(QStringLiteral("en"));
}

// Calls back for events of one type on one object (or, installed on the application, on any
// object), as long as both live.
class EventTap : public QObject {
public:
    EventTap(QObject& target, QEvent::Type type, std::function<void()> onEvent)
        : QObject(&target), m_type(type), m_onEvent(std::move(onEvent)) {
        target.installEventFilter(this);
    }
    void setFilter(std::function<void(QObject*)> onEvent) { m_onObjectEvent = std::move(onEvent); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_type) {
            if (m_onEvent) {
                m_onEvent();
            }
            if (m_onObjectEvent) {
                m_onObjectEvent(watched);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_onEvent;
    std::function<void(QObject*)> m_onObjectEvent;
};

} // namespace

VuzadAdozeApp::VuzadAdozeApp(std::unique_ptr<AppModel> model, Options options)
    : m_model(std::move(model)), m_options(std::move(options)) {
    // Wherever the keyboard is taken away with what holds it, it goes to the nearest control.
    FocusKeeper::install();
    // Every context menu of the program, the standard ones of Qt's controls too, opens from the
    // keyboard as a desktop's menus do.
    KeyboardContextMenu::install();
    // A window the keyboard came back to from another program before Qt saw it leave is told active again.
    FocusRoundTripReplay::install();
    // The key the window switcher leaves behind as it brings the user back is not the program's.
    m_strayKeyReleases = std::make_unique<X11StrayKeyReleaseFilter>();
    // Every menu's items are named without the shortcut Qt's standard menus write into their text.
    MenuItemShortcuts::install();
    const AppLanguage language = m_model->appLanguage();
    // Qt's own texts (a text field's edit menu, a message box's buttons) speak the interface's language.
    QtTranslations::install(language);
    m_updateDialogs =
        std::make_unique<UpdateDialogs>(language, [this]() -> QWidget* { return m_mainWindow.data(); });
    auto configuration = m_options.updateConfiguration
                             ? *m_options.updateConfiguration
                             : AutoUpdateConfiguration::current(AutoUpdateConfiguration::processEnvironment(),
                                                                AutoUpdateConfiguration::buildInformation());
    auto factory = m_options.updateControllerFactory;
    if (!factory) {
        factory = [this, configuration, language]() -> std::unique_ptr<AutoUpdateController> {
            FeedAutoUpdateUpdater::Settings settings;
            settings.feedURL = configuration ? configuration->feedURL : QUrl();
            settings.language = language;
            return std::make_unique<FeedAutoUpdateController>(std::move(settings), *m_updateDialogs);
        };
    }
    m_autoUpdateManager = std::make_unique<AutoUpdateManager>(std::move(configuration), std::move(factory));
    if (!m_options.trayItemFactory) {
        // The toolkit is asked only once a host is there: it keeps its first answer.
        m_trayHostWatcher = new TrayHostWatcher(QDBusConnection::sessionBus(), this);
        m_options.trayItemFactory = [this]() -> std::unique_ptr<TrayItem> {
            return m_trayHostWatcher->isHostPresent() ? SystemTrayItem::createIfAvailable() : nullptr;
        };
        connect(m_trayHostWatcher, &TrayHostWatcher::hostAppeared, this, [this] { followTrayHost(true); });
        connect(m_trayHostWatcher, &TrayHostWatcher::hostVanished, this, [this] { followTrayHost(false); });
    }
    // Hiding the taskbar entry is safe only while our tray item is there to come back through.
    m_windowSystem = std::make_unique<QtWindowSystem>([this] { return m_statusBarController != nullptr; });
    m_presenter = std::make_unique<MainWindowPresenter>(*m_windowSystem);
    m_dockIconPolicy = std::make_unique<DockIconPolicy>(*m_windowSystem);
    DockIconPolicy::setShared(m_dockIconPolicy.get());
}

VuzadAdozeApp::~VuzadAdozeApp() {
    if (DockIconPolicy::shared() == m_dockIconPolicy.get()) {
        DockIconPolicy::setShared(nullptr);
    }
    m_statusBarController.reset();
    delete m_settingsWindow.data();
    delete m_mainWindow.data();
}

void VuzadAdozeApp::openMainWindow() {
    if (m_mainWindow == nullptr) {
        m_mainWindow = new MainWindow(*m_model);
        m_mainWindow->setLocale(localeFor(m_model->appLanguage()));
        const ApplicationMenu::Installed menu =
            ApplicationMenu::install(*m_mainWindow->menuBar(), m_model->appLanguage(), *m_autoUpdateManager,
                                     {
                                         .about = [this] { showAbout(); },
                                         .settings = [this] { openSettings(); },
                                         .quit = [] { QCoreApplication::quit(); },
                                     });
        m_mainWindow->content().setSettingsAction(&menu.settings);
        m_mainWindow->setTrayItemPresent([this] { return m_statusBarController != nullptr; });
        m_windowSystem->addWindow(*m_mainWindow);
        // The hook runs once the show has finished, not inside it.
        connect(m_mainWindow, &MainWindow::contentShown, this, &VuzadAdozeApp::runAppearanceHook,
                Qt::QueuedConnection);
        if (m_options.reportLaunchTimes) {
            // The content's own background may be covered by its panes: the first paint of the
            // content or of anything inside it counts.
            auto* contentPaint = new EventTap(*qApp, QEvent::Paint, nullptr);
            contentPaint->setFilter([this, contentPaint](QObject* watched) {
                auto* content = m_mainWindow ? &m_mainWindow->content() : nullptr;
                if (content == nullptr || !watched->isWidgetType()) {
                    return;
                }
                auto* widget = static_cast<QWidget*>(watched);
                if (widget == content || content->isAncestorOf(widget)) {
                    reportLaunchTime("first-paint");
                    contentPaint->deleteLater();
                }
            });
            new EventTap(*m_mainWindow, QEvent::WindowActivate, [this] {
                if (m_awaitingPresentedActivation) {
                    m_awaitingPresentedActivation = false;
                    reportLaunchTime("presented-active");
                }
            });
        }
    }
    m_mainWindow->show();
}

void VuzadAdozeApp::openSettings() {
    if (m_settingsWindow == nullptr) {
        m_settingsWindow = new SettingsWindow(*m_model, *m_autoUpdateManager);
        m_settingsWindow->content().setDockIconPolicy(m_dockIconPolicy.get());
        m_settingsWindow->setLocale(localeFor(m_model->appLanguage()));
        m_windowSystem->addWindow(*m_settingsWindow);
        // Closed while it has the keyboard (Escape, Ctrl+W, its close button), Settings hands it to the
        // main window, which comes forward, before the window manager gives it to the window used last,
        // which after a visit to another program is that program's.
        new EventTap(*m_settingsWindow, QEvent::Close, [this] {
            if (m_settingsWindow->isActiveWindow() && m_mainWindow != nullptr && m_mainWindow->isVisible() &&
                !m_mainWindow->isMinimized()) {
                m_windowSystem->makeKeyAndOrderFront(m_mainWindow.data());
            }
        });
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    if (!ModalAlert::raiseModalDialogsOf(m_settingsWindow)) {
        m_settingsWindow->activateWindow();
    }
}

void VuzadAdozeApp::handleReopen(const QString& activationToken) {
    // The desktop lets the window we raise take the focus only with the launch's token.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
        qputenv("DESKTOP_STARTUP_ID", activationToken.toLatin1());
    }
    m_awaitingPresentedActivation = m_options.reportLaunchTimes;
    const bool handleHere = m_delegate.applicationShouldHandleReopen(
        [this](std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); });
    if (handleHere) {
        openMainWindow();
    }
}

bool VuzadAdozeApp::hideDockIcon() const {
    return m_model->userDefaults().value(QString::fromLatin1(kHideDockIconKey), false).toBool();
}

void VuzadAdozeApp::runAppearanceHook() {
    ++m_appearanceHookRuns;
    m_autoUpdateManager->start();
    m_delegate.requestMainWindow = [this] { m_presenter->present([this] { openMainWindow(); }); };
    if (!m_statusBarController) {
        makeTrayItem();
    }
    // After the tray item: hiding the taskbar entry needs it as the way back.
    m_dockIconPolicy->apply(hideDockIcon(), nullptr);
    emit appearanceHookFinished();
}

void VuzadAdozeApp::makeTrayItem() {
    if (auto item = m_options.trayItemFactory()) {
        m_statusBarController = std::make_unique<MenuBarStatusController>(
            *m_model, [this] { m_presenter->present([this] { openMainWindow(); }); }, std::move(item));
    }
}

void VuzadAdozeApp::followTrayHost(bool present) {
    // Before the window's first showing the appearance hook makes the item.
    if (m_appearanceHookRuns == 0) {
        return;
    }
    // A host that comes back knows nothing of the old item: it registers anew.
    m_statusBarController.reset();
    if (present) {
        makeTrayItem();
    }
    // The stored taskbar choice takes effect, or is undone while there is no way back.
    m_dockIconPolicy->apply(hideDockIcon(), nullptr);
    if (m_settingsWindow) {
        m_settingsWindow->content().updateTaskbar();
    }
    // A window closed into the tray would now have no way back: it waits in the taskbar instead.
    if (!m_statusBarController && m_mainWindow && !m_mainWindow->isVisible()) {
        m_mainWindow->showMinimized();
    }
}

void VuzadAdozeApp::showAbout() {
    auto* box = new QMessageBox(m_mainWindow);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(ApplicationMenu::aboutTitle(m_model->appLanguage()));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Parlo Radoz %1").arg(QStringLiteral(VZ_APP_VERSION)));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    ModalAlert::open(box);
}

void VuzadAdozeApp::reportLaunchTime(const char* event) const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("vz-launch %s %lld\n", event,
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

} // namespace vz
