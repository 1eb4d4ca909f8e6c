#pragma once

#include <xcb/xcb.h>

#include <QRect>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vz::test {

// A top-level window of another program on $DISPLAY, made on its own connection: it plays the
// sound settings (with the settings program's WM_CLASS) or any other application. Header only, for
// the programs that link the X11 window list (and so libxcb).
class X11StandInWindow {
public:
    X11StandInWindow(const char* wmClass, QRect geometry) : m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root,
                          static_cast<std::int16_t>(geometry.x()), static_cast<std::int16_t>(geometry.y()),
                          static_cast<std::uint16_t>(geometry.width()),
                          static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // "instance\0Class\0"
        std::string classes = std::string(wmClass) + '\0' + wmClass + '\0';
        classes[classes.size() - 1 - std::strlen(wmClass)] = static_cast<char>(std::toupper(wmClass[0]));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, static_cast<std::uint32_t>(classes.size()), classes.data());
        // Ask the window manager to keep the position we give (USPosition | USSize).
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2;
        hints[1] = static_cast<std::uint32_t>(geometry.x());
        hints[2] = static_cast<std::uint32_t>(geometry.y());
        hints[3] = static_cast<std::uint32_t>(geometry.width());
        hints[4] = static_cast<std::uint32_t>(geometry.height());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~X11StandInWindow() {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

    std::uint32_t id() const { return m_window; }

    void activate() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // from a pager: always obeyed
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    void move(int x, int y) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

} // namespace vz::test
