#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vz::test {

// A helper program started for a test that announces it is ready by writing one line to file
// descriptor 3 (Xvfb's -displayfd, dbus-daemon's --print-address). The child gets SIGTERM when
// this object goes, and from the kernel should the test process die first.
class ReadyLineChild {
public:
    // Null with a message in `error` when the program could not start or stayed silent.
    // `extraEnvironment` entries replace this process's own for the child.
    static std::unique_ptr<ReadyLineChild> start(const std::vector<std::string>& arguments,
                                                 const std::map<std::string, std::string>& extraEnvironment,
                                                 std::chrono::milliseconds limit, std::string& error);
    // A program whose readiness the caller checks itself (nothing is read from descriptor 3).
    // Its standard error goes to `standardErrorFile` (appended) when one is named.
    static std::unique_ptr<ReadyLineChild> spawn(const std::vector<std::string>& arguments,
                                                 const std::map<std::string, std::string>& extraEnvironment,
                                                 std::string& error,
                                                 const std::string& standardErrorFile = {});
    // Runs a program to its end and gives what it wrote to standard output.
    static std::string output(const std::vector<std::string>& arguments);
    ~ReadyLineChild();
    ReadyLineChild(const ReadyLineChild&) = delete;
    ReadyLineChild& operator=(const ReadyLineChild&) = delete;

    const std::string& line() const { return m_line; }
    pid_t pid() const { return m_pid; }
    // Whether the child still runs. Once it has ended it is reaped, and its wait status kept.
    bool running();
    // Waits up to `limit` for the child to end; its wait status, none while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // Whether the child is stopped by a signal, as `kill -STOP` leaves it.
    bool stopped() const;

private:
    ReadyLineChild() = default;

    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_line;
};

} // namespace vz::test
