#pragma once

#include "core/text/AppLanguage.h"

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
    // The name of the Settings... action, by which other parts of the window trigger it.
    static constexpr const char* kSettingsActionName = "openSettingsAction";

    struct Handlers {
        std::function<void()> about;
        std::function<void()> settings;
        std::function<void()> quit;
    };

    static QMenu& install(QMenuBar& menuBar, AppLanguage language, AutoUpdateManager& autoUpdateManager,
                          Handlers handlers);

    static QString aboutTitle(AppLanguage language);
    static QString settingsTitle(AppLanguage language);
    static QString quitTitle(AppLanguage language);
};

} // namespace vz
