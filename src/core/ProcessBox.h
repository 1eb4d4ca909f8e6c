#pragma once

#include "core/ProcessRunnerError.h"

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <stop_token>
#include <sys/types.h>

namespace vz {

// The one child of one run, shared by the run, its waiter, its time-out and its cancellation.
// The lock makes "kill" and "reaped" exclusive, so no signal ever reaches a process id that
// the kernel may already have handed to someone else.
class ProcessBox {
public:
    ProcessBox() = default;
    ProcessBox(const ProcessBox&) = delete;
    ProcessBox& operator=(const ProcessBox&) = delete;

    // Records a freshly spawned child; it leads its own session, so its group id is its pid.
    void setProcess(pid_t pid);

    std::optional<pid_t> processID() const;
    std::optional<pid_t> processGroupID() const;
    bool hasExited() const;

    // SIGKILL to the child's group; failing that SIGKILL, then SIGTERM, to the child itself.
    // Does nothing before the spawn or once the child has been reaped.
    void kill();

    // Blocks until the child ends, reaps it and returns its exit code (see exitCode()). -1 when
    // there is no child or the wait fails.
    std::int32_t waitUntilExit();

    // The same, raced against `timeoutSeconds` on a clock that keeps counting through suspend and
    // against `stopToken`. On time-out the child is killed; either way the failure is returned
    // only once the child has been reaped.
    std::expected<std::int32_t, ProcessRunnerError> waitUntilExit(double timeoutSeconds,
                                                                  std::stop_token stopToken);

    // A wait status as one number: the exit status, 128 + the signal for a child ended by a
    // signal, and the raw status for anything else.
    static std::int32_t exitCode(int waitStatus);

private:
    mutable std::mutex m_lock;
    std::optional<pid_t> m_processID;
    std::optional<pid_t> m_processGroupID;
    bool m_hasExited = false;
};

} // namespace vz
