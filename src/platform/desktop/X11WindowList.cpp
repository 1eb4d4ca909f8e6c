#include "platform/desktop/X11WindowList.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace vz {

namespace {

template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// Waits for one reply. A failed request (a window that went away) gives null; its error is
// dropped here rather than left queued as an event.
template <typename Reply, typename Cookie>
ReplyPtr<Reply> answer(Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                       xcb_connection_t* connection, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<Reply> reply(read(connection, cookie, &error));
    std::free(error);
    return reply;
}

const char* const kAtomNames[] = {
    "_NET_ACTIVE_WINDOW",     "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_WINDOW_TYPE",    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_FRAME_EXTENTS",     "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",    "_NET_WM_STATE_STICKY",
    "_NET_WM_DESKTOP",        "WM_CLASS",
    "_NET_WM_WINDOW_OPACITY",
};

// Every request a window's description needs, sent together so one round trip answers them all.
struct WindowRequests {
    std::uint32_t id;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t extents;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

} // namespace

struct X11WindowList::Atoms {
    std::map<QByteArray, xcb_atom_t> byName;
};

std::unique_ptr<X11WindowList> X11WindowList::open(const QByteArray& displayName, QObject* parent) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    return std::unique_ptr<X11WindowList>(new X11WindowList(connection, screenNumber, parent));
}

X11WindowList::X11WindowList(xcb_connection_t* connection, int screenNumber, QObject* parent)
    : QObject(parent), m_connection(connection), m_atoms(std::make_unique<Atoms>()) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    m_root = screens.rem > 0 ? screens.data->root : 0;

    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : kAtomNames) {
        cookies.push_back(
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        auto reply = answer(xcb_intern_atom_reply, connection, cookies[i]);
        m_atoms->byName[QByteArray(kAtomNames[i])] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The root's property changes tell us when another window becomes active.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowList::readEvents);
}

X11WindowList::~X11WindowList() {
    delete m_notifier;
    xcb_disconnect(m_connection);
}

std::uint32_t X11WindowList::atom(const QByteArray& name) const {
    const auto found = m_atoms->byName.find(name);
    if (found != m_atoms->byName.end()) {
        return found->second;
    }
    auto reply =
        answer(xcb_intern_atom_reply, m_connection,
               xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    m_atoms->byName[name] = value;
    return value;
}

void X11WindowList::readEvents() {
    bool activeChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            activeChanged =
                activeChanged || (notify->window == m_root && notify->atom == atom("_NET_ACTIVE_WINDOW"));
        }
        std::free(event);
    }
    if (activeChanged) {
        emit activeWindowChanged();
    }
}

std::vector<std::uint32_t> X11WindowList::windowProperty(std::uint32_t id, std::uint32_t property,
                                                         std::uint32_t type, std::uint32_t maxItems) const {
    auto reply = answer(xcb_get_property_reply, m_connection,
                        xcb_get_property(m_connection, 0, id, property, type, 0, maxItems));
    if (!reply || reply->format != 32 || reply->type != type) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

std::optional<std::uint32_t> X11WindowList::activeWindow() const {
    const auto values = windowProperty(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (values.empty() || values.front() == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return values.front();
}

namespace {

WindowRequests sendRequests(xcb_connection_t* connection, std::uint32_t id, std::uint32_t root,
                            xcb_atom_t wmClass, xcb_atom_t type, xcb_atom_t extents) {
    return {id,
            xcb_get_property(connection, 0, id, wmClass, XCB_ATOM_STRING, 0, 256),
            xcb_get_property(connection, 0, id, type, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4),
            xcb_get_geometry(connection, id),
            xcb_translate_coordinates(connection, id, root, 0, 0)};
}

void readClass(xcb_get_property_reply_t* wmClass, QString& instanceName, QString& className) {
    if (wmClass && wmClass->format == 8) {
        const char* text = static_cast<const char*>(xcb_get_property_value(wmClass));
        const int length = xcb_get_property_value_length(wmClass);
        // "instance\0class\0"
        const QList<QByteArray> parts = QByteArray(text, length).split('\0');
        instanceName = parts.size() > 0 ? QString::fromLocal8Bit(parts[0]) : QString();
        className = parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString();
    }
}

std::optional<X11WindowList::Window> collect(xcb_connection_t* connection, const WindowRequests& requests,
                                             xcb_atom_t normalType) {
    auto wmClass = answer(xcb_get_property_reply, connection, requests.wmClass);
    auto type = answer(xcb_get_property_reply, connection, requests.type);
    auto extents = answer(xcb_get_property_reply, connection, requests.extents);
    auto geometry = answer(xcb_get_geometry_reply, connection, requests.geometry);
    auto origin = answer(xcb_translate_coordinates_reply, connection, requests.origin);
    if (!geometry || !origin) {
        return std::nullopt; // the window went away
    }
    X11WindowList::Window window;
    window.id = requests.id;
    readClass(wmClass.get(), window.instanceName, window.className);
    window.isNormal = true;
    if (type && type->format == 32 && xcb_get_property_value_length(type.get()) >= 4) {
        // The first type the window lists is its preferred one.
        window.isNormal = *static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get())) == normalType;
    }
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) >= 16) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
        left = values[0];
        right = values[1];
        top = values[2];
        bottom = values[3];
    }
    const QRect native(origin->dst_x - static_cast<int>(left), origin->dst_y - static_cast<int>(top),
                       geometry->width + static_cast<int>(left + right),
                       geometry->height + static_cast<int>(top + bottom));
    window.frame = X11WindowList::toDeviceIndependent(native);
    return window;
}

} // namespace

std::optional<X11WindowList::Window> X11WindowList::window(std::uint32_t id) const {
    const auto requests = sendRequests(m_connection, id, m_root, atom("WM_CLASS"),
                                       atom("_NET_WM_WINDOW_TYPE"), atom("_NET_FRAME_EXTENTS"));
    return collect(m_connection, requests, atom("_NET_WM_WINDOW_TYPE_NORMAL"));
}

X11WindowList::Window X11WindowList::windowClass(std::uint32_t id) const {
    Window window;
    window.id = id;
    auto reply = answer(xcb_get_property_reply, m_connection,
                        xcb_get_property(m_connection, 0, id, atom("WM_CLASS"), XCB_ATOM_STRING, 0, 256));
    readClass(reply.get(), window.instanceName, window.className);
    return window;
}

std::vector<X11WindowList::Window> X11WindowList::windowsFrontFirst() const {
    return windowsFrontFirst({});
}

std::vector<X11WindowList::Window> X11WindowList::windowsFrontFirst(
    const std::function<bool(const QString& instanceName, const QString& className)>& wanted) const {
    const auto stacking = windowProperty(m_root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4096);
    std::vector<std::uint32_t> frontFirst(stacking.rbegin(), stacking.rend());
    if (wanted) {
        std::vector<xcb_get_property_cookie_t> classes;
        classes.reserve(frontFirst.size());
        for (const std::uint32_t id : frontFirst) {
            classes.push_back(
                xcb_get_property(m_connection, 0, id, atom("WM_CLASS"), XCB_ATOM_STRING, 0, 256));
        }
        std::vector<std::uint32_t> kept;
        for (std::size_t i = 0; i < frontFirst.size(); ++i) {
            auto reply = answer(xcb_get_property_reply, m_connection, classes[i]);
            QString instanceName;
            QString className;
            readClass(reply.get(), instanceName, className);
            if (wanted(instanceName, className)) {
                kept.push_back(frontFirst[i]);
            }
        }
        frontFirst = std::move(kept);
    }
    std::vector<WindowRequests> requests;
    requests.reserve(frontFirst.size());
    for (const std::uint32_t id : frontFirst) {
        requests.push_back(sendRequests(m_connection, id, m_root, atom("WM_CLASS"),
                                        atom("_NET_WM_WINDOW_TYPE"), atom("_NET_FRAME_EXTENTS")));
    }
    std::vector<Window> windows;
    for (const WindowRequests& request : requests) {
        if (auto window = collect(m_connection, request, atom("_NET_WM_WINDOW_TYPE_NORMAL"))) {
            windows.push_back(std::move(*window));
        }
    }
    return windows;
}

void X11WindowList::keepAboveOnAllDesktops(std::uint32_t id) const {
    // Qt may still hold the window's map request: it must reach the server (and the window
    // manager) before our messages, or they would be ignored for a window not yet managed.
    if (auto* application =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* qtConnection = application->connection()) {
            xcb_flush(qtConnection);
        }
    }
    const auto send = [&](xcb_atom_t type, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = type;
        message.data.data32[0] = a;
        message.data.data32[1] = b;
        message.data.data32[2] = c;
        message.data.data32[3] = 1; // from an application
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    constexpr std::uint32_t kAdd = 1;
    send(atom("_NET_WM_STATE"), kAdd, atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY"));
    send(atom("_NET_WM_DESKTOP"), 0xFFFFFFFFu, 1, 0);
    xcb_flush(m_connection);
}

std::optional<std::uint32_t> X11WindowList::cardinalProperty(std::uint32_t id, const QByteArray& name) const {
    const auto values = windowProperty(id, atom(name), XCB_ATOM_CARDINAL, 1);
    if (values.empty()) {
        return std::nullopt;
    }
    return values.front();
}

bool X11WindowList::isMapped(std::uint32_t id) const {
    auto reply =
        answer(xcb_get_window_attributes_reply, m_connection, xcb_get_window_attributes(m_connection, id));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QRectF X11WindowList::toDeviceIndependent(const QRect& native) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return QRectF(native);
    }
    // Qt keeps each screen's top-left corner in place and scales within the screen.
    const QPointF centre = QRectF(native).center();
    QScreen* chosen = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRectF nativeArea(screen->geometry().topLeft(),
                                QSizeF(screen->geometry().size()) * screen->devicePixelRatio());
        if (nativeArea.contains(centre)) {
            chosen = screen;
            break;
        }
    }
    if (!chosen || chosen->devicePixelRatio() <= 0) {
        return QRectF(native);
    }
    const double ratio = chosen->devicePixelRatio();
    const QPointF origin = chosen->geometry().topLeft();
    return QRectF(origin + (QPointF(native.topLeft()) - origin) / ratio, QSizeF(native.size()) / ratio);
}

} // namespace vz
