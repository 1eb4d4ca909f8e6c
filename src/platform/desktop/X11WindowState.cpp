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

// The window that has the X server's keyboard now: a window, XCB_NONE, or PointerRoot.
xcb_window_t inputFocus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply != nullptr ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

// `window`, then its parent and so on, the root last; empty once a window on the way is gone.
std::vector<xcb_window_t> ancestry(xcb_connection_t* c, xcb_window_t window) {
    std::vector<xcb_window_t> chain;
    const xcb_window_t root = rootOf(c);
    // Window managers nest a client in a frame or two; the bound only guards against a broken tree.
    while (window != XCB_NONE && chain.size() < 32) {
        chain.push_back(window);
        if (window == root) {
            break;
        }
        xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (reply == nullptr) {
            return {};
        }
        window = reply->parent;
        std::free(reply);
    }
    return chain;
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    const bool has = reply != nullptr && reply->type != XCB_NONE;
    std::free(reply);
    return has;
}

// The X windows of this program's windows that have one.
std::vector<xcb_window_t> ourWindows() {
    std::vector<xcb_window_t> ids;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() != nullptr) {
            ids.push_back(static_cast<xcb_window_t>(window->winId()));
        }
    }
    return ids;
}

// A window of another running copy of this program: Qt names the WM_CLASS class ("instance\0class\0")
// after the application.
bool isAnotherCopyOfUs(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (reply == nullptr) {
        return false;
    }
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    const QList<QByteArray> halves = value.split('\0');
    const QByteArray className = halves.size() >= 2 ? halves.at(1) : QByteArray();
    return !className.isEmpty() && QString::fromUtf8(className) == QGuiApplication::applicationName();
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
    if (c == nullptr) {
        return false;
    }
    const xcb_window_t focus = inputFocus(c);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == rootOf(c)) {
        // Nobody's: no window manager has given the keyboard to a window, or none has it now.
        return false;
    }
    const std::vector<xcb_window_t> ours = ourWindows();
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    // From the window with the keyboard up to the root: a window of ours or one inside it is ours; the
    // first one the window manager manages (it has a WM_STATE) is the program's top-level window.
    for (const xcb_window_t window : ancestry(c, focus)) {
        if (std::find(ours.begin(), ours.end(), window) != ours.end()) {
            return false;
        }
        if (hasProperty(c, window, wmState)) {
            return !isAnotherCopyOfUs(c, window);
        }
    }
    // Gone already (as one of our alerts just closed may be), or a window no program shows, such as the
    // window manager's own: no program holds the keyboard there.
    return false;
}

bool X11WindowState::hasKeyboard(QWindow& window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window.handle() == nullptr) {
        return QGuiApplication::focusWindow() == &window;
    }
    const xcb_window_t focus = inputFocus(c);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return false;
    }
    const std::vector<xcb_window_t> chain = ancestry(c, focus);
    return std::find(chain.begin(), chain.end(), static_cast<xcb_window_t>(window.winId())) != chain.end();
}

bool X11WindowState::isKeyOrButtonPress(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    // The top bit marks an event another client sent.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS) {
        return true;
    }
    if (type != XCB_GE_GENERIC) {
        return false;
    }
    // XI_ButtonPress and XI_TouchBegin of the XInput extension, whose opcode the server assigns: asked
    // once for each connection (motion comes this way too, far too often for a round trip each).
    static xcb_connection_t* askedOn = nullptr;
    static int xinput = -1;
    if (xcb_connection_t* c = connection(); c != askedOn) {
        askedOn = c;
        xinput = -1;
        const char* name = "XInputExtension";
        xcb_query_extension_reply_t* reply =
            c == nullptr
                ? nullptr
                : xcb_query_extension_reply(
                      c, xcb_query_extension(c, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (reply != nullptr && reply->present) {
            xinput = reply->major_opcode;
        }
        std::free(reply);
    }
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    constexpr uint16_t kButtonPress = 4;
    constexpr uint16_t kTouchBegin = 18;
    return xinput >= 0 && generic->extension == xinput &&
           (generic->event_type == kButtonPress || generic->event_type == kTouchBegin);
}

X11WindowState::KeyboardArrival X11WindowState::keyboardArrivalFor(const QByteArray& eventType,
                                                                   const void* message) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return {};
    }
    const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (type == XCB_FOCUS_IN) {
        const auto* event = static_cast<const xcb_focus_in_event_t*>(message);
        return event->detail != XCB_NOTIFY_DETAIL_POINTER ? KeyboardArrival{WId(event->event), true}
                                                          : KeyboardArrival{};
    }
    if (type != XCB_CLIENT_MESSAGE) {
        return {};
    }
    struct Atoms {
        xcb_atom_t activeWindow = XCB_ATOM_NONE;
        xcb_atom_t protocols = XCB_ATOM_NONE;
        xcb_atom_t takeFocus = XCB_ATOM_NONE;
    };
    static xcb_connection_t* askedOn = nullptr;
    static Atoms atoms;
    if (xcb_connection_t* c = connection(); c != askedOn) {
        askedOn = c;
        atoms = c != nullptr
                    ? Atoms{atom(c, "_NET_ACTIVE_WINDOW"), atom(c, "WM_PROTOCOLS"), atom(c, "WM_TAKE_FOCUS")}
                    : Atoms{};
    }
    const auto* event = static_cast<const xcb_client_message_event_t*>(message);
    const bool activation = atoms.activeWindow != XCB_ATOM_NONE && event->type == atoms.activeWindow;
    const bool takeFocus = atoms.takeFocus != XCB_ATOM_NONE && event->type == atoms.protocols &&
                           event->format == 32 && event->data.data32[0] == atoms.takeFocus;
    const bool arrives = activation || takeFocus;
    return arrives ? KeyboardArrival{WId(event->window), false} : KeyboardArrival{};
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
