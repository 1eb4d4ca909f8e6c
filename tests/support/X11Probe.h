#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace vz::test {

// Reads what the window manager says about the windows on an X display (EWMH), from a connection
// of its own, and asks it to minimise a window as a user would.
class X11Probe {
public:
    using Window = std::uint32_t;

    static std::unique_ptr<X11Probe> connect(const std::string& display);
    ~X11Probe();

    Window activeWindow();
    // The window that has the X server's keyboard now, as the server itself says (0 for none, 1 for
    // PointerRoot); it changes at once, before any client or the window manager's property follows.
    Window inputFocus();
    // Bottom to top.
    std::vector<Window> clientListStacking();
    std::string title(Window window);
    // The first managed window with this title, 0 when none.
    Window findClient(const std::string& title);
    bool hasState(Window window, const char* stateAtom);
    // The ICCCM state the window manager gives a client: 0 withdrawn (also when it gives none),
    // 1 normal, 3 iconic.
    std::uint32_t wmState(Window window);
    void iconify(Window window);
    // A close as the window manager delivers its title-bar button: WM_DELETE_WINDOW to the client.
    void sendDeleteWindow(Window window);
    // A close as a taskbar asks for it: _NET_CLOSE_WINDOW to the window manager.
    void requestClose(Window window);
    // An activation as a taskbar asks for it when its entry is clicked: _NET_ACTIVE_WINDOW.
    void requestActivation(Window window);
    // A round trip through the window manager: what the server passed on to it before this call
    // (a raise, an activation) has been handled when this answers true. False when the window
    // manager gives no answer within `limit`.
    bool syncWithWindowManager(std::chrono::milliseconds limit);
    // Where a point of a window, in the window's own coordinates, is on the screen as the server
    // has the window placed now; nothing when the window is gone.
    std::optional<std::pair<int, int>> screenPoint(Window window, int x, int y);
    // A real pointer click (moves the pointer there, presses and releases the first button) and a
    // real key press, through the server's input test extension. False when the server lacks it.
    bool click(int rootX, int rootY);
    bool pressKey(std::uint8_t keycode);
    // A key with modifiers held, by key symbols (e.g. {0xffe1, 0xff09} for Shift+Tab): each is
    // pressed in order and released in reverse. False when one has no key code here.
    bool pressKeys(const std::vector<std::uint32_t>& keysyms);
    // Alt+Tab as a person types it: Tab pressed and released while Alt is held, and Alt released once
    // the window manager has taken the keys, as its window switcher acts on that release. False when
    // a key has no key code here or the window manager gives no answer within `limit`.
    bool altTab(std::chrono::milliseconds limit);
    // One key pressed, or let go, by key symbol, for a sequence the calls above do not make (keys let go
    // in another order than the reverse of their presses). False when the key has no key code here.
    bool holdKey(std::uint32_t keysym);
    bool letGoKey(std::uint32_t keysym);
    // The server's key code of a key symbol (e.g. 0xff0d for Return), 0 when none.
    std::uint8_t keycode(std::uint32_t keysym);

private:
    X11Probe() = default;
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> cardinals(Window window, const char* property, std::uint32_t type);
    void sendClientMessage(Window destination, Window window, const char* type,
                           const std::vector<std::uint32_t>& data);
    bool fakeInput(std::uint8_t type, std::uint8_t detail, int rootX = 0, int rootY = 0);

    xcb_connection_t* m_connection = nullptr;
    Window m_root = 0;
};

} // namespace vz::test
