#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace vz {

// The one child of one run, shared by the run and its cancellation. The lock makes "kill" and
// "reap" exclusive, so no signal ever reaches a process id the kernel may have handed on.
class ProcessBox {
public:
    ProcessBox() = default;
    ProcessBox(const ProcessBox&) = delete;
    ProcessBox& operator=(const ProcessBox&) = delete;

    // Records a freshly spawned child; it leads its own process group, so its group id is its pid.
    void setProcess(pid_t pid);

    std::optional<pid_t> processID() const;
    std::optional<pid_t> processGroupID() const;
    bool hasExited() const;

    // SIGKILL to the child's group; failing that SIGKILL, then SIGTERM, to the child itself.
    // Does nothing before the spawn or once the child has been reaped.
    void kill();

    // SIGKILL to the child's group alone, for what a child that ended by itself left running
    // there. Meant for a child that has ended but is not reaped yet: until then its id, and so the
    // group's, cannot pass to another process. Does nothing once the child has been reaped.
    void killGroup();

    // Blocks until the child has ended, without reaping it: while it is a zombie its id stays
    // ours. False when there is no child or the wait fails.
    bool waitForEnd() const;

    // Reaps a child that has ended (see waitForEnd()) and returns its exit code; -1 when there is
    // no child or the wait fails. Blocks if the child is still running.
    std::int32_t reap();

    // waitForEnd(), then reap().
    std::int32_t waitUntilExit();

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
