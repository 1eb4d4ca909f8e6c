#pragma once

#include "app/model/AppModel.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "ui/shell/ApplicationModelDependencies.h"
#include "ui/shell/VuzadAdozeApp.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QIcon>

#include <memory>

namespace vz::test {

// The program as its entry point builds it, less the single-instance guard: the application
// object with the program's identity, the theme following the desktop, the application object and
// its model on the real dependencies, and the main window opened. Members go in reverse order, so
// the application object outlives everything made on it; a test that checks what is left after
// the program ends resets its ProgramAsBuilt first.
class ProgramAsBuilt {
public:
    ProgramAsBuilt() {
        QApplication::setApplicationName(QStringLiteral("Parlo Radoz"));
        QApplication::setDesktopFileName(QStringLiteral("vuzadadoze"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/vz/symbols/app.svg")));
        QApplication::setQuitOnLastWindowClosed(false);
        m_watcher = std::make_unique<DesktopAppearanceWatcher>();
        Theme::instance().installApplicationStyle();
        Theme::instance().follow(*m_watcher);
        m_app = std::make_unique<VuzadAdozeApp>(AppModel::createOrExit(applicationModelDependencies()),
                                                VuzadAdozeApp::Options{});
        m_app->openMainWindow();
    }

    ProgramAsBuilt(const ProgramAsBuilt&) = delete;
    ProgramAsBuilt& operator=(const ProgramAsBuilt&) = delete;

    VuzadAdozeApp& app() { return *m_app; }
    AppModel& model() { return m_app->model(); }

private:
    int m_argc = 1;
    char m_name[11] = "vuzadadoze";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_application{m_argc, m_argv};
    std::unique_ptr<DesktopAppearanceWatcher> m_watcher;
    std::unique_ptr<VuzadAdozeApp> m_app;
};

} // namespace vz::test
