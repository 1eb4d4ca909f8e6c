#include "platform/desktop/X11FocusRoundTripWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

namespace vz {

namespace {

// The focus went between the window and another window outside it; not within its own tree, and
// not a note about the pointer.
bool crossesTheWindow(std::uint8_t detail) {
    return detail != XCB_NOTIFY_DETAIL_INFERIOR && detail != XCB_NOTIFY_DETAIL_POINTER &&
           detail != XCB_NOTIFY_DETAIL_POINTER_ROOT && detail != XCB_NOTIFY_DETAIL_NONE;
}

// A keyboard grab and its end (the program's own popup menus, the window manager's window switcher)
// move no focus; Qt tells what they do.
bool isGrab(std::uint8_t mode) {
    return mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_UNGRAB;
}

QWindow* topLevelWithId(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr && window->winId() == id) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

X11FocusRoundTripWatcher::X11FocusRoundTripWatcher(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Qt saw a change of its own: whatever the focus does next, Qt tells it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        m_left.clear();
        m_returned.clear();
    });
}

X11FocusRoundTripWatcher::~X11FocusRoundTripWatcher() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11FocusRoundTripWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) {
        return false;
    }
    // A focus-out has the same layout.
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    if (isGrab(focus->mode) || !crossesTheWindow(focus->detail)) {
        return false;
    }
    if (QWindow* window = topLevelWithId(focus->event)) {
        if (type == XCB_FOCUS_OUT) {
            left(*window);
        } else {
            entered(*window);
        }
    }
    return false;
}

void X11FocusRoundTripWatcher::left(QWindow& window) {
    m_returned.clear();
    m_left = QGuiApplication::focusWindow() == &window ? &window : nullptr;
}

void X11FocusRoundTripWatcher::entered(QWindow& window) {
    const bool cameBack = m_left == &window;
    m_left.clear();
    if (!cameBack || m_returned) {
        return;
    }
    // Qt handles the events read with this one, a change it had waiting among them too, before the
    // next turn of the event loop.
    m_returned = &window;
    QTimer::singleShot(0, this, &X11FocusRoundTripWatcher::settle);
}

void X11FocusRoundTripWatcher::settle() {
    QWindow* window = m_returned;
    m_returned.clear();
    if (window != nullptr && QGuiApplication::focusWindow() == window) {
        emit roundTripUnnoticed(window);
    }
}

} // namespace vz
