#include "support/PrivateSessionBus.h"

#include <chrono>

namespace vz::test {

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start(std::string& error) {
    std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus());
    bus->m_daemon =
        ReadyLineChild::start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                              {}, std::chrono::seconds(10), error);
    return bus->m_daemon ? std::move(bus) : nullptr;
}

} // namespace vz::test
