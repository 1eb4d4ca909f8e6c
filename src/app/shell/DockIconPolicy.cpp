#include "app/shell/DockIconPolicy.h"

#include "core/text/TextCatalog.h"

#include <QPointer>

#include <algorithm>

namespace vz {

namespace {

DockIconPolicy* sharedPolicy = nullptr;

} // namespace

DockIconPolicy* DockIconPolicy::shared() {
    return sharedPolicy;
}

void DockIconPolicy::setShared(DockIconPolicy* policy) {
    sharedPolicy = policy;
}

bool DockIconPolicy::isShown(WindowSystem::Window window) const {
    return window != nullptr && m_windows.isVisible(window) && !m_windows.isMinimized(window);
}

QString DockIconPolicy::hidingUnavailableReason(AppLanguage language) {
    const std::string_view text = TextCatalog::text(AppText::hidingFromTaskbarUnavailable, language);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

WindowSystem::Window DockIconPolicy::currentSettingsWindow() const {
    for (WindowSystem::Window window : m_windows.windows()) {
        if (!m_windows.isVisible(window)) {
            continue;
        }
        const QString title = m_windows.title(window);
        if (std::any_of(std::begin(kSettingsTitles), std::end(kSettingsTitles),
                        [&](const char* known) { return title == QString::fromUtf8(known); })) {
            return window;
        }
    }
    return nullptr;
}

std::vector<WindowSystem::Window>
DockIconPolicy::orderedVisibleWindows(WindowSystem::Window preferredWindow) const {
    std::vector<WindowSystem::Window> stack;
    if (isShown(preferredWindow)) {
        stack.push_back(preferredWindow);
    }
    for (WindowSystem::Window window : m_windows.orderedWindows()) {
        if (isShown(window) && std::find(stack.begin(), stack.end(), window) == stack.end()) {
            stack.push_back(window);
        }
    }
    return stack;
}

void DockIconPolicy::apply(bool hide, WindowSystem::Window preferredWindow) {
    WindowSystem::Window target = preferredWindow;
    if (target == nullptr) {
        target = currentSettingsWindow();
    }
    if (target == nullptr) {
        target = m_windows.keyWindow();
    }
    if (target == nullptr) {
        target = m_windows.mainWindow();
    }
    if (target == nullptr) {
        for (WindowSystem::Window window : m_windows.windows()) {
            if (isShown(window) && m_windows.canBecomeKey(window)) {
                target = window;
                break;
            }
        }
    }
    const std::vector<WindowSystem::Window> stack = orderedVisibleWindows(target);

    m_windows.setHiddenFromTaskbar(hide && m_windows.canHideFromTaskbar());
    m_windows.activateApplication();
    if (target != nullptr) {
        m_windows.makeKeyAndOrderFront(target);
    }
    // Windows may go away before the deferred steps run; they only act on those still there.
    QPointer<QObject> guardedTarget(target);
    std::vector<QPointer<QObject>> guardedStack(stack.begin(), stack.end());
    m_windows.post(0, [this, guardedTarget] {
        m_windows.activateApplication();
        // A window the user closed in the meantime stays closed.
        if (guardedTarget && m_windows.isVisible(guardedTarget.data())) {
            m_windows.makeKeyAndOrderFront(guardedTarget.data());
        }
    });
    m_windows.post(kRestoreDelayMs, [this, guardedTarget, guardedStack, hadTarget = target != nullptr] {
        std::vector<WindowSystem::Window> remaining;
        for (const auto& window : guardedStack) {
            if (window) {
                remaining.push_back(window.data());
            }
        }
        if (hadTarget && (!guardedTarget || !m_windows.isVisible(guardedTarget.data()))) {
            // The target went away or was closed: order nothing and show nothing again.
            return;
        }
        restoreWindowStack(remaining, guardedTarget.data());
    });
}

void DockIconPolicy::restoreWindowStack(const std::vector<WindowSystem::Window>& stack,
                                        WindowSystem::Window focusedWindow) {
    m_windows.activateApplication();
    if (focusedWindow != nullptr) {
        WindowSystem::Window anchor = focusedWindow;
        for (WindowSystem::Window window : stack) {
            if (window == focusedWindow || !isShown(window)) {
                continue;
            }
            m_windows.orderBehind(window, anchor);
            anchor = window;
        }
        m_windows.makeKeyAndOrderFront(focusedWindow);
        return;
    }
    for (WindowSystem::Window window : stack) {
        if (m_windows.canBecomeKey(window)) {
            m_windows.makeKeyAndOrderFront(window);
            return;
        }
    }
}

} // namespace vz
