#include "app/shell/MainWindowPresenter.h"

namespace vz {

WindowSystem::Window MainWindowPresenter::currentMainWindow() const {
    for (WindowSystem::Window window : m_windows.windows()) {
        if (m_windows.title(window) == QLatin1String(kMainWindowTitle) &&
            (m_windows.isVisible(window) || m_windows.isMinimized(window))) {
            return window;
        }
    }
    return nullptr;
}

void MainWindowPresenter::focus(WindowSystem::Window window) {
    if (m_windows.isMinimized(window)) {
        m_windows.deminiaturize(window);
    }
    m_windows.makeKeyAndOrderFront(window);
}

void MainWindowPresenter::present(const std::function<void()>& openWindow) {
    m_windows.activateApplication();
    if (WindowSystem::Window window = currentMainWindow()) {
        focus(window);
        m_isOpeningMainWindow = false;
        return;
    }
    if (m_isOpeningMainWindow) {
        return;
    }
    m_isOpeningMainWindow = true;
    if (openWindow) {
        openWindow();
    }
    m_windows.post(0, [this] {
        if (WindowSystem::Window window = currentMainWindow()) {
            focus(window);
        }
        m_isOpeningMainWindow = false;
    });
}

} // namespace vz
