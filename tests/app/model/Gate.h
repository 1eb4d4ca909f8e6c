#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace vz::test {

// Something a worker waits for until the test lets it go; a stop request also ends the wait.
class Gate {
public:
    // Blocks until opened or stopped; true when opened.
    bool pass(std::stop_token stop) {
        std::unique_lock lock(m_mutex);
        ++m_arrivals;
        m_changed.notify_all();
        return m_changed.wait(lock, stop, [&] { return m_open; });
    }
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int arrivals() const {
        const std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
    int m_arrivals = 0;
};

} // namespace vz::test
