#pragma once

#include "core/text/AppLanguage.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <functional>

namespace vz {

class AutoUpdateManager;

// The application menu of the main window's menu bar: About, the update command (enabled only
// while a check may start), Settings... (Ctrl+,) and Quit (Ctrl+Q). There is no New Window.
class ApplicationMenu {
public:
    // The object name of the Settings... action.
    static constexpr const char* kSettingsActionName = "openSettingsAction";

    struct Handlers {
        std::function<void()> about;
        std::function<void()> settings;
        std::function<void()> quit;
    };

    // The menu added to the bar, and its Settings... action, which other parts of the window
    // (the library's gear) are handed.
    struct Installed {
        QMenu& menu;
        QAction& settings;
    };

    static Installed install(QMenuBar& menuBar, AppLanguage language, AutoUpdateManager& autoUpdateManager,
                             Handlers handlers);

    static QString aboutTitle(AppLanguage language);
    static QString settingsTitle(AppLanguage language);
    static QString quitTitle(AppLanguage language);
};

} // namespace vz
