#include "support/X11Probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vz::test {

std::unique_ptr<X11Probe> X11Probe::connect(const std::string& display) {
    std::unique_ptr<X11Probe> probe(new X11Probe);
    probe->m_connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(probe->m_connection)) {
        return nullptr;
    }
    probe->m_root = xcb_setup_roots_iterator(xcb_get_setup(probe->m_connection)).data->root;
    return probe;
}

X11Probe::~X11Probe() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

std::uint32_t X11Probe::atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const std::uint32_t result = reply->atom;
    std::free(reply);
    return result;
}

std::vector<std::uint32_t> X11Probe::cardinals(Window window, const char* property, std::uint32_t type) {
    std::vector<std::uint32_t> values;
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(property), type, 0, 4096), nullptr);
    if (reply != nullptr) {
        if (reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return values;
}

X11Probe::Window X11Probe::activeWindow() {
    const auto values = cardinals(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return values.empty() ? 0 : values.front();
}

std::vector<X11Probe::Window> X11Probe::clientListStacking() {
    return cardinals(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

std::string X11Probe::title(Window window) {
    std::string text;
    auto* reply = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
        nullptr);
    if (reply != nullptr) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

X11Probe::Window X11Probe::findClient(const std::string& wanted) {
    for (Window window : cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        if (title(window) == wanted) {
            return window;
        }
    }
    return 0;
}

bool X11Probe::hasState(Window window, const char* stateAtom) {
    const std::uint32_t wanted = atom(stateAtom);
    for (std::uint32_t value : cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
        if (value == wanted) {
            return true;
        }
    }
    return false;
}

void X11Probe::iconify(Window window) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_CHANGE_STATE");
    event.data.data32[0] = 3; // IconicState
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

} // namespace vz::test
