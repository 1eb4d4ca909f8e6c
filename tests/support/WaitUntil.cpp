#include "support/WaitUntil.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vz::test {
namespace {

std::atomic<WaitEventPump> g_pump{nullptr};

} // namespace

void setWaitEventPump(WaitEventPump pump) {
    g_pump.store(pump);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // Short enough to keep timing checks tight, long enough to leave a loaded machine's cores to
    // the threads being waited for.
    constexpr auto kPauseWithEvents = std::chrono::milliseconds(2);
    constexpr auto kPause = std::chrono::milliseconds(5);
    while (!condition()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return condition();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const WaitEventPump pump = g_pump.load();
        const bool ranEvents = pump != nullptr && pump(std::min(left, std::chrono::milliseconds(20)));
        std::this_thread::sleep_for(std::min(left, ranEvents ? kPauseWithEvents : kPause));
    }
    return true;
}

} // namespace vz::test
