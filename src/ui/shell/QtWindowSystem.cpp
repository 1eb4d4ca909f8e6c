#include "ui/shell/QtWindowSystem.h"

#include "platform/desktop/X11WindowState.h"
#include "ui/controls/ModalAlert.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vz {

namespace {

// Menus, tool tips and other transient surfaces never have a taskbar entry of their own.
bool isOrdinaryTopLevel(const QWidget& widget) {
    if (!widget.isWindow()) {
        return false;
    }
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

QtWindowSystem::QtWindowSystem(std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent), m_trayAvailable(std::move(trayAvailable)) {
    qApp->installEventFilter(this);
}

QtWindowSystem::~QtWindowSystem() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

void QtWindowSystem::addWindow(QWidget& window) {
    m_windows.emplace_back(&window);
}

QWidget* QtWindowSystem::widget(Window window) const {
    for (const auto& known : m_windows) {
        if (known && known.data() == window) {
            return known.data();
        }
    }
    return nullptr;
}

std::vector<WindowSystem::Window> QtWindowSystem::windows() const {
    std::vector<Window> result;
    for (const auto& known : m_windows) {
        if (known) {
            result.push_back(known.data());
        }
    }
    return result;
}

std::vector<WindowSystem::Window> QtWindowSystem::orderedWindows() const {
    std::vector<Window> result;
    for (const auto& window : m_activationOrder) {
        if (window) {
            result.push_back(window.data());
        }
    }
    // Windows never activated stand behind, in the order they were made.
    for (const auto& known : m_windows) {
        if (known && std::find(result.begin(), result.end(), known.data()) == result.end()) {
            result.push_back(known.data());
        }
    }
    return result;
}

QString QtWindowSystem::title(Window window) const {
    const QWidget* w = widget(window);
    return w ? w->windowTitle() : QString();
}

// Qt counts a minimised window as visible; the shell does not.
bool QtWindowSystem::isVisible(Window window) const {
    const QWidget* w = widget(window);
    return w && w->isVisible() && !w->isMinimized();
}

bool QtWindowSystem::isMinimized(Window window) const {
    const QWidget* w = widget(window);
    return w && w->isVisible() && w->isMinimized();
}

bool QtWindowSystem::canBecomeKey(Window window) const {
    const QWidget* w = widget(window);
    return w && !w->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

WindowSystem::Window QtWindowSystem::keyWindow() const {
    QWidget* active = QApplication::activeWindow();
    return widget(active);
}

WindowSystem::Window QtWindowSystem::mainWindow() const {
    for (const auto& window : m_activationOrder) {
        if (window && isVisible(window.data())) {
            return window.data();
        }
    }
    return nullptr;
}

void QtWindowSystem::activateApplication() {
    // Qt has no separate application activation: activating a window below brings us forward.
}

void QtWindowSystem::deminiaturize(Window window) {
    if (QWidget* w = widget(window)) {
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    }
}

void QtWindowSystem::makeKeyAndOrderFront(Window window) {
    QWidget* w = widget(window);
    if (w == nullptr) {
        return;
    }
    if (w->isMinimized() && w->isVisible()) {
        // Ordering a minimised window front never restores it; only deminiaturize() does.
        return;
    }
    w->show();
    w->raise();
    // An alert open over the window stays above it and keeps the keyboard.
    if (!ModalAlert::raiseModalDialogsOf(w)) {
        w->activateWindow();
    }
    moveToFront(w);
}

void QtWindowSystem::orderBehind(Window window, Window anchor) {
    QWidget* w = widget(window);
    QWidget* a = widget(anchor);
    if (w == nullptr || a == nullptr || w == a) {
        return;
    }
    if (w->windowHandle() != nullptr && a->windowHandle() != nullptr) {
        X11WindowState::restackBelow(*w->windowHandle(), *a->windowHandle());
    }
    std::erase_if(m_activationOrder, [w](const QPointer<QWidget>& p) { return p.isNull() || p.data() == w; });
    auto anchorAt = std::find_if(m_activationOrder.begin(), m_activationOrder.end(),
                                 [a](const QPointer<QWidget>& p) { return p.data() == a; });
    m_activationOrder.insert(anchorAt == m_activationOrder.end() ? anchorAt : anchorAt + 1,
                             QPointer<QWidget>(w));
}

bool QtWindowSystem::canHideFromTaskbar() const {
    return X11WindowState::isAvailable() && m_trayAvailable && m_trayAvailable();
}

void QtWindowSystem::setHiddenFromTaskbar(bool hidden) {
    m_hiddenFromTaskbar = hidden;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (isOrdinaryTopLevel(*window) && window->windowHandle() != nullptr) {
            applyTaskbarState(*window);
        }
    }
}

void QtWindowSystem::applyTaskbarState(QWidget& window) {
    if (QWindow* handle = window.windowHandle()) {
        X11WindowState::setSkipTaskbar(*handle, m_hiddenFromTaskbar);
    }
}

void QtWindowSystem::post(int delayMs, std::function<void()> work) {
    QTimer::singleShot(std::max(0, delayMs), this, std::move(work));
}

void QtWindowSystem::moveToFront(QWidget* window) {
    std::erase_if(m_activationOrder,
                  [window](const QPointer<QWidget>& p) { return p.isNull() || p.data() == window; });
    m_activationOrder.insert(m_activationOrder.begin(), QPointer<QWidget>(window));
}

bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        if (QWidget* w = widget(watched)) {
            moveToFront(w);
        }
    } else if (event->type() == QEvent::Show && m_hiddenFromTaskbar && watched->isWidgetType()) {
        // Shown for the first time: the window is not mapped yet, so its own state is what the
        // window manager reads.
        auto* w = static_cast<QWidget*>(watched);
        if (isOrdinaryTopLevel(*w)) {
            w->winId();
            applyTaskbarState(*w);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
