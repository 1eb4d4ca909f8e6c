#include "support/X11Probe.h"

#include "support/WaitUntil.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <algorithm>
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

X11Probe::Window X11Probe::inputFocus() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const Window focus = reply != nullptr ? reply->focus : 0;
    std::free(reply);
    return focus;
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

std::uint32_t X11Probe::wmState(Window window) {
    const auto values = cardinals(window, "WM_STATE", atom("WM_STATE"));
    return values.empty() ? 0 : values.front();
}

// To the root window, as the window manager's requests go; to a client, with no event mask, as
// the window manager's own messages go.
void X11Probe::sendClientMessage(Window destination, Window window, const char* type,
                                 const std::vector<std::uint32_t>& data) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), event.data.data32);
    const std::uint32_t mask = destination == m_root
                                   ? XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
                                   : XCB_EVENT_MASK_NO_EVENT;
    xcb_send_event(m_connection, 0, destination, mask, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

void X11Probe::iconify(Window window) {
    sendClientMessage(m_root, window, "WM_CHANGE_STATE", {3}); // IconicState
}

void X11Probe::sendDeleteWindow(Window window) {
    sendClientMessage(window, window, "WM_PROTOCOLS", {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
}

void X11Probe::requestClose(Window window) {
    // Source 2: a pager or taskbar.
    sendClientMessage(m_root, window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
}

void X11Probe::requestActivation(Window window) {
    sendClientMessage(m_root, window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
}

bool X11Probe::syncWithWindowManager(std::chrono::milliseconds limit) {
    // An unmapped window of our own asks for its frame extents; the window manager answers by
    // setting them, after everything queued for it before the question.
    const Window window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
    const bool answered =
        waitUntil([&] { return !cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).empty(); }, limit);
    xcb_destroy_window(m_connection, window);
    xcb_flush(m_connection);
    return answered;
}

std::optional<std::pair<int, int>> X11Probe::screenPoint(Window window, int x, int y) {
    auto* reply = xcb_translate_coordinates_reply(m_connection,
                                                  xcb_translate_coordinates(m_connection, window, m_root,
                                                                            static_cast<std::int16_t>(x),
                                                                            static_cast<std::int16_t>(y)),
                                                  nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const std::pair<int, int> point{reply->dst_x, reply->dst_y};
    std::free(reply);
    return point;
}

// The input test extension's FakeInput request, written out: its header is not installed here.
bool X11Probe::fakeInput(std::uint8_t type, std::uint8_t detail, int rootX, int rootY) {
    const char name[] = "XTEST";
    auto* extension = xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, sizeof(name) - 1, name), nullptr);
    if (extension == nullptr) {
        return false;
    }
    const bool present = extension->present != 0;
    const std::uint8_t major = extension->major_opcode;
    std::free(extension);
    if (!present) {
        return false;
    }
    struct FakeInput {
        std::uint8_t major;
        std::uint8_t minor;
        std::uint16_t length;
        std::uint8_t type;
        std::uint8_t detail;
        std::uint16_t pad0;
        std::uint32_t time;
        std::uint32_t root;
        std::uint32_t pad1[2];
        std::int16_t rootX;
        std::int16_t rootY;
        std::uint32_t pad2[2];
    } request{};
    static_assert(sizeof(FakeInput) == 36);
    request.major = major;
    request.minor = 2;
    request.length = sizeof(FakeInput) / 4;
    request.type = type;
    request.detail = detail;
    request.root = m_root;
    request.rootX = static_cast<std::int16_t>(rootX);
    request.rootY = static_cast<std::int16_t>(rootY);
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_protocol_request_t protocol{1, nullptr, major, 1};
    const unsigned int sequence = xcb_send_request(m_connection, XCB_REQUEST_RAW, parts + 2, &protocol);
    xcb_flush(m_connection);
    return sequence != 0;
}

bool X11Probe::click(int rootX, int rootY) {
    constexpr std::uint8_t kMotion = 6;
    constexpr std::uint8_t kButtonPress = 4;
    constexpr std::uint8_t kButtonRelease = 5;
    return fakeInput(kMotion, 0, rootX, rootY) && fakeInput(kButtonPress, 1) && fakeInput(kButtonRelease, 1);
}

bool X11Probe::pressKey(std::uint8_t keycode) {
    constexpr std::uint8_t kKeyPress = 2;
    constexpr std::uint8_t kKeyRelease = 3;
    return keycode != 0 && fakeInput(kKeyPress, keycode) && fakeInput(kKeyRelease, keycode);
}

bool X11Probe::pressKeys(const std::vector<std::uint32_t>& keysyms) {
    constexpr std::uint8_t kKeyPress = 2;
    constexpr std::uint8_t kKeyRelease = 3;
    std::vector<std::uint8_t> codes;
    for (const std::uint32_t keysym : keysyms) {
        const std::uint8_t code = keycode(keysym);
        if (code == 0) {
            return false;
        }
        codes.push_back(code);
    }
    bool sent = true;
    for (const std::uint8_t code : codes) {
        sent = fakeInput(kKeyPress, code) && sent;
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        sent = fakeInput(kKeyRelease, *code) && sent;
    }
    return sent;
}

bool X11Probe::altTab(std::chrono::milliseconds limit) {
    constexpr std::uint8_t kKeyPress = 2;
    constexpr std::uint8_t kKeyRelease = 3;
    const std::uint8_t alt = keycode(0xffe9);
    const std::uint8_t tab = keycode(0xff09);
    if (alt == 0 || tab == 0) {
        return false;
    }
    const bool pressed =
        fakeInput(kKeyPress, alt) && fakeInput(kKeyPress, tab) && fakeInput(kKeyRelease, tab);
    const bool taken = pressed && syncWithWindowManager(limit);
    return fakeInput(kKeyRelease, alt) && taken;
}

bool X11Probe::holdKey(std::uint32_t keysym) {
    constexpr std::uint8_t kKeyPress = 2;
    const std::uint8_t code = keycode(keysym);
    return code != 0 && fakeInput(kKeyPress, code);
}

bool X11Probe::letGoKey(std::uint32_t keysym) {
    constexpr std::uint8_t kKeyRelease = 3;
    const std::uint8_t code = keycode(keysym);
    return code != 0 && fakeInput(kKeyRelease, code);
}

std::uint8_t X11Probe::keycode(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, static_cast<std::uint8_t>(count)),
        nullptr);
    if (reply == nullptr) {
        return 0;
    }
    std::uint8_t found = 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count && found == 0; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (symbols[code * perCode + i] == keysym) {
                found = static_cast<std::uint8_t>(first + code);
                break;
            }
        }
    }
    std::free(reply);
    return found;
}

} // namespace vz::test
