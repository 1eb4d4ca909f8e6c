#include "ui/permission/PermissionAssistantFactory.h"

#include "app/base/AppLog.h"
#include "app/model/QtRepeatingTimer.h"
#include "app/permission/SettingsWindowLocator.h"
#include "platform/desktop/SoundSettingsOpener.h"
#include "platform/desktop/X11WindowList.h"
#include "ui/permission/PassiveOverlayPanel.h"
#include "ui/permission/PermissionOverlayView.h"
#include "ui/permission/PermissionOverlayWindow.h"

#include <QGuiApplication>

#include <chrono>

namespace vz {

std::shared_ptr<PermissionAssistant> PermissionAssistantFactory::make(const Options& options) {
    PermissionAssistant::Services services;
    const auto opener = std::make_shared<SoundSettingsOpener>(
        options.searchDirectories ? *options.searchDirectories
                                  : SoundSettingsOpener::standardSearchDirectories());
    services.openSettings = [opener](PermissionPanel panel) {
        return opener->open(soundSettingsPage(panel));
    };
    services.clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    services.timerFactory = QtRepeatingTimer::factory();

    std::unique_ptr<X11WindowList> windows;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        windows = X11WindowList::open(options.display);
        if (!windows) {
            // The card then shows inside the main window instead of beside the settings.
            logFailure(readinessLog(), "Watching the desktop's windows failed",
                       "the X display's window list could not be opened");
        }
    }
    X11WindowList* windowList = windows.get();
    if (windowList) {
        const auto locator = std::make_shared<SettingsWindowLocator>(*windowList);
        services.locateSettingsWindow = [locator] { return locator->frontmostWindow(); };
        services.makeSurface = [windowList](const PermissionHostApp& host, PermissionPanel panel,
                                            bool soundServerRunning, std::function<void()> onClose) {
            auto* panelWindow = new PassiveOverlayPanel(windowList);
            auto* card = new PermissionOverlayView(host, panel, std::move(onClose));
            card->setSoundServerRunning(soundServerRunning);
            panelWindow->setContent(card);
            panelWindow->resize(PermissionOverlayView::kWidth, card->contentHeight());
            return std::make_unique<PermissionOverlayWindow>(panelWindow);
        };
    }
    auto assistant = std::make_shared<PermissionAssistant>(std::move(services));
    if (windows) {
        // The list lives as long as the assistant; every change of the active window is a look.
        windows->setParent(assistant.get());
        PermissionAssistant* raw = assistant.get();
        QObject::connect(windowList, &X11WindowList::activeWindowChanged, raw,
                         [raw] { raw->refreshOverlayPosition(); });
        windows.release();
    }
    return assistant;
}

} // namespace vz
