#include "core/process/WakeupEvent.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vz {

WakeupEvent::WakeupEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeupEvent::signal() noexcept {
    m_signalled.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // Only fails when the counter is near overflow, which leaves it readable anyway.
    [[maybe_unused]] const auto written = ::write(m_fd.get(), &one, sizeof one);
}

} // namespace vz
