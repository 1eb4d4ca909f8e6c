#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
    // Bottom to top.
    std::vector<Window> clientListStacking();
    std::string title(Window window);
    // The first managed window with this title, 0 when none.
    Window findClient(const std::string& title);
    bool hasState(Window window, const char* stateAtom);
    void iconify(Window window);

private:
    X11Probe() = default;
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> cardinals(Window window, const char* property, std::uint32_t type);

    xcb_connection_t* m_connection = nullptr;
    Window m_root = 0;
};

} // namespace vz::test
