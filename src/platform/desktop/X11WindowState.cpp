#include "platform/desktop/X11WindowState.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vz {

namespace {

xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::vector<xcb_atom_t> netWmState(xcb_connection_t* c, xcb_window_t window, xcb_atom_t stateAtom) {
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply != nullptr) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return atoms;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof(data));
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Withdrawn: not managed by the window manager (never shown, or hidden by us). A minimised window
// is unmapped too, but still managed: it keeps its WM_STATE.
bool isWithdrawn(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr);
    bool withdrawn = true;
    if (reply != nullptr) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            withdrawn = *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == 0;
        }
        std::free(reply);
    }
    return withdrawn;
}

// Adds or removes one _NET_WM_STATE atom of our own window.
void setNetWmState(QWindow& window, const char* stateName, bool on) {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted = atom(c, stateName);
    if (isWithdrawn(c, id)) {
        // Not managed: never shown, or withdrawn. The window manager reads the property as it takes the
        // window over, so it must be written before the window is mapped: once a map is on its way the
        // window manager may read the property first, and then writes its own list over it.
        std::vector<xcb_atom_t> atoms = netWmState(c, id, stateAtom);
        std::erase(atoms, wanted);
        if (on) {
            atoms.push_back(wanted);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    } else {
        // A managed window's state (shown or minimised) belongs to the window manager: ask it
        // (1 = add, 0 = remove; source 1 = an application), never rewrite it.
        const uint32_t data[5] = {on ? 1u : 0u, wanted, 0, 1, 0};
        sendToRoot(c, id, stateAtom, data);
    }
    xcb_flush(c);
}

bool hasNetWmState(QWindow& window, const char* stateName) {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return false;
    }
    const auto atoms = netWmState(c, static_cast<xcb_window_t>(window.winId()), atom(c, "_NET_WM_STATE"));
    return std::find(atoms.begin(), atoms.end(), atom(c, stateName)) != atoms.end();
}

} // namespace

bool X11WindowState::isAvailable() {
    return connection() != nullptr;
}

void X11WindowState::setSkipTaskbar(QWindow& window, bool skip) {
    setNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR", skip);
}

bool X11WindowState::skipsTaskbar(QWindow& window) {
    return hasNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR");
}

void X11WindowState::setDemandsAttention(QWindow& window, bool demands) {
    setNetWmState(window, "_NET_WM_STATE_DEMANDS_ATTENTION", demands);
}

bool X11WindowState::demandsAttention(QWindow& window) {
    return hasNetWmState(window, "_NET_WM_STATE_DEMANDS_ATTENTION");
}

void X11WindowState::setModal(QWindow& window, bool modal) {
    setNetWmState(window, "_NET_WM_STATE_MODAL", modal);
}

bool X11WindowState::anotherProgramIsActive() {
    xcb_connection_t* c = connection();
    if (c == nullptr || QGuiApplication::focusWindow() != nullptr) {
        return false;
    }
    xcb_window_t active = XCB_NONE;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (reply != nullptr) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
    }
    if (active == XCB_NONE) {
        return false;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr && static_cast<xcb_window_t>(window->winId()) == active) {
            return false;
        }
    }
    // WM_CLASS is "instance\0class\0"; Qt names the class after the application.
    xcb_generic_error_t* error = nullptr;
    reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), &error);
    if (reply == nullptr) {
        // Gone already, as one of our alerts just closed may be while the window manager still names
        // it: no program holds the keyboard there.
        std::free(error);
        return false;
    }
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    const QList<QByteArray> halves = value.split('\0');
    const QByteArray className = halves.size() >= 2 ? halves.at(1) : QByteArray();
    return className.isEmpty() || QString::fromUtf8(className) != QGuiApplication::applicationName();
}

bool X11WindowState::hasSystemTray() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return false;
    }
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY"); display != nullptr) {
        if (const char* dot = std::strrchr(display, '.');
            dot != nullptr && std::strchr(dot, ':') == nullptr) {
            screen = std::atoi(dot + 1);
        }
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, name.c_str())), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void X11WindowState::restackBelow(QWindow& window, QWindow& sibling) {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    // Source 2: the request is the user's own (a settings switch), so window managers honour it.
    const uint32_t data[5] = {2, static_cast<uint32_t>(sibling.winId()), XCB_STACK_MODE_BELOW, 0, 0};
    sendToRoot(c, static_cast<xcb_window_t>(window.winId()), atom(c, "_NET_RESTACK_WINDOW"), data);
    xcb_flush(c);
}

} // namespace vz
