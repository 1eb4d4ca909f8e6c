/*
 * Holds one child's pid and group id behind a mutex. setProcess records them, kill and killGroup
 * signal them, and reap collects the child's status and sets m_hasExited, all under the same lock,
 * so a signal never races the reap. waitForEnd takes the lock only to read the pid and does not
 * reap, so kill stays possible while it blocks. waitUntilExit chains waitForEnd and reap.
 */
#include "core/process/ProcessBox.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace vz {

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
    // This path is reached when the group kill failed or there was no usable group id; a pid of 0
    // or 1 is never signalled.
    if (*m_processID > 1 && ::kill(*m_processID, SIGKILL) != 0) {
        ::kill(*m_processID, SIGTERM);
    }
}

void ProcessBox::killGroup() {
    std::lock_guard lock(m_lock);
    if (m_processID && !m_hasExited && m_processGroupID && *m_processGroupID > 1) {
        ::kill(-*m_processGroupID, SIGKILL);
    }
}

bool ProcessBox::waitForEnd() const {
    const std::optional<pid_t> pid = processID();
    if (!pid) {
        return false;
    }
    siginfo_t info{};
    // WNOWAIT leaves the ended child waitable, so the pid stays reserved until reap collects it.
    while (::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

std::int32_t ProcessBox::reap() {
    std::lock_guard lock(m_lock);
    if (!m_processID || m_hasExited) {
        return -1;
    }
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(*m_processID, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // If the wait fails, m_hasExited stays false and later kill calls still act.
    if (reaped != *m_processID) {
        return -1;
    }
    m_hasExited = true;
    return exitCode(status);
}

std::int32_t ProcessBox::waitUntilExit() {
    if (!waitForEnd()) {
        return -1;
    }
    return reap();
}

// Examples: a status of 0x0100 exits with 1; a child killed by SIGKILL has status 9 and yields
// 137; a low byte of 0x7f marks a stopped child, and its raw status is returned.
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
