#pragma once

#include "core/base/ScopedFd.h"

#include <atomic>

namespace vz {

// A level-triggered flag that a blocking poll() can wait on beside other descriptors.
// Once signalled it stays readable, so every waiter sees it.
class WakeupEvent {
public:
    // Check valid() afterwards: the kernel may refuse the descriptor (out of descriptors).
    WakeupEvent();

    bool valid() const { return m_fd.valid(); }

    // Safe to call from any thread, any number of times.
    void signal() noexcept;
    // A cheap check (no system call) for loops that are busy rather than blocked.
    bool isSignalled() const noexcept { return m_signalled.load(std::memory_order_acquire); }
    int fd() const { return m_fd.get(); }

private:
    ScopedFd m_fd;
    std::atomic<bool> m_signalled{false};
};

} // namespace vz
