#pragma once

#include "support/ReadyLineChild.h"

#include <memory>
#include <string>

namespace vz::test {

// A private X server (Xvfb, 1280 × 800) with the openbox window manager on it, for tests that
// need real window positions. Both go when this object goes (or with the test process).
class XvfbDisplay {
public:
    static std::unique_ptr<XvfbDisplay> start(std::string& error);

    // ":N", for DISPLAY.
    const std::string& display() const { return m_display; }

private:
    XvfbDisplay() = default;

    std::string m_display;
    // The window manager goes first.
    std::unique_ptr<ReadyLineChild> m_server;
    std::unique_ptr<ReadyLineChild> m_windowManager;
};

} // namespace vz::test
