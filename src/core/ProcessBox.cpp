#include "core/ProcessBox.h"

#include "core/ScopedFd.h"
#include "core/WakeupEvent.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <algorithm>

namespace vz {

namespace {

// A relative expiry for timerfd_settime. Zero would disarm the timer, so an expired limit
// becomes the shortest one; absurdly long limits are capped rather than overflowing.
itimerspec expiryAfter(double seconds) {
    constexpr double kLongest = 100.0 * 365 * 24 * 3600;
    if (!(seconds > 0)) {
        seconds = 0;
    }
    seconds = std::min(seconds, kLongest);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(seconds);
    spec.it_value.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) {
        spec.it_value.tv_nsec = 1;
    }
    return spec;
}

} // namespace

void ProcessBox::setProcess(pid_t pid) {
    std::lock_guard lock(m_lock);
    m_processID = pid;
    m_processGroupID = pid;
}

std::optional<pid_t> ProcessBox::processID() const {
    std::lock_guard lock(m_lock);
    return m_processID;
}

std::optional<pid_t> ProcessBox::processGroupID() const {
    std::lock_guard lock(m_lock);
    return m_processGroupID;
}

bool ProcessBox::hasExited() const {
    std::lock_guard lock(m_lock);
    return m_hasExited;
}

void ProcessBox::kill() {
    std::lock_guard lock(m_lock);
    if (!m_processID || m_hasExited) {
        return;
    }
    // A group id of 0 or 1 would address our own group or every process we may signal.
    if (m_processGroupID && *m_processGroupID > 1 && ::kill(-*m_processGroupID, SIGKILL) == 0) {
        return;
    }
    if (*m_processID > 1 && ::kill(*m_processID, SIGKILL) != 0) {
        ::kill(*m_processID, SIGTERM);
    }
}

std::int32_t ProcessBox::waitUntilExit() {
    const std::optional<pid_t> pid = processID();
    if (!pid) {
        return -1;
    }
    // Wait without reaping first: while the child is a zombie its id stays reserved, so a kill
    // racing with us still addresses our child. The reaping itself happens under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    std::lock_guard lock(m_lock);
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(*pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != *pid) {
        return -1;
    }
    m_hasExited = true;
    return exitCode(status);
}

std::expected<std::int32_t, ProcessRunnerError> ProcessBox::waitUntilExit(double timeoutSeconds,
                                                                          std::stop_token stopToken) {
    // CLOCK_BOOTTIME keeps counting while the machine sleeps: a limit means wall time.
    ScopedFd timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
    WakeupEvent exited;
    WakeupEvent stopped;
    if (!timer || !exited.valid() || !stopped.valid()) {
        const int error = errno;
        kill();
        waitUntilExit();
        return std::unexpected(ProcessRunnerError::launchFailed(std::generic_category().message(error)));
    }
    const itimerspec expiry = expiryAfter(timeoutSeconds);
    ::timerfd_settime(timer.get(), 0, &expiry, nullptr);

    std::int32_t code = -1;
    std::jthread waiter;
    try {
        waiter = std::jthread([this, &code, &exited] {
            code = waitUntilExit();
            exited.signal();
        });
    } catch (const std::system_error& error) {
        kill();
        waitUntilExit();
        return std::unexpected(ProcessRunnerError::launchFailed(error.code().message()));
    }
    // Whether the cancellation came while the child still ran. A cancellation after the reaping
    // changes nothing: the result is complete by then.
    std::atomic<bool> cancelledWhileRunning{false};
    std::stop_callback onStop(stopToken, [this, &stopped, &cancelledWhileRunning] {
        if (!hasExited()) {
            cancelledWhileRunning.store(true);
        }
        stopped.signal();
    });

    enum class Outcome { exited, timedOut, cancelled } outcome = Outcome::exited;
    for (;;) {
        pollfd entries[3] = {{exited.fd(), POLLIN, 0}, {timer.get(), POLLIN, 0}, {stopped.fd(), POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            outcome = Outcome::exited; // cannot wait on the clock any more: fall back to the plain wait
            break;
        }
        // A child reaped at the same moment wins: its result is complete.
        if (entries[0].revents != 0) {
            outcome = Outcome::exited;
        } else if (entries[1].revents != 0) {
            outcome = Outcome::timedOut;
        } else if (entries[2].revents != 0) {
            outcome = Outcome::cancelled;
        } else {
            continue;
        }
        break;
    }
    if (outcome == Outcome::exited && cancelledWhileRunning.load()) {
        outcome = Outcome::cancelled; // the kill of the cancellation is what ended the child
    }
    if (outcome != Outcome::exited) {
        kill();
    }
    waiter.join();
    switch (outcome) {
    case Outcome::exited:
        return code;
    case Outcome::timedOut:
        return std::unexpected(ProcessRunnerError::timedOut(timeoutSeconds));
    case Outcome::cancelled:
        return std::unexpected(ProcessRunnerError::cancelled());
    }
    return code;
}

std::int32_t ProcessBox::exitCode(int waitStatus) {
    const int low = waitStatus & 0x7f;
    if (low == 0x7f) {
        return waitStatus;
    }
    if (low != 0) {
        return 128 + low;
    }
    return (waitStatus >> 8) & 0xff;
}

} // namespace vz
