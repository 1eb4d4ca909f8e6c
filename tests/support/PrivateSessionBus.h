#pragma once

#include "support/ReadyLineChild.h"

#include <memory>
#include <string>

namespace vz::test {

// A private DBus session bus (dbus-daemon --session) for tests that serve or call desktop
// services without touching the user's own bus. It goes when this object goes.
class PrivateSessionBus {
public:
    static std::unique_ptr<PrivateSessionBus> start(std::string& error);

    // The bus address, for DBUS_SESSION_BUS_ADDRESS or a direct connection.
    const std::string& address() const { return m_daemon->line(); }

private:
    PrivateSessionBus() = default;

    std::unique_ptr<ReadyLineChild> m_daemon;
};

} // namespace vz::test
