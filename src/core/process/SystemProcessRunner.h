#pragma once

#include "core/process/BoundedOutput.h"
#include "core/process/ProcessRunning.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace vz {

class ProcessBox;

// Starts programs with posix_spawn as leaders of their own process group (and of their own
// session where this process has a terminal), feeds and drains their pipes on threads of their
// own, and kills the whole process group on time-out or stop.
// Holds no state: any number of runs may proceed at once from different threads.
class SystemProcessRunner final : public ProcessRunning {
public:
    // Cap on each of standard output and standard error unless a run asks for another.
    static constexpr std::int64_t kOutputLimit = ProcessRunOptions::kDefaultOutputLimitBytes;
    // How long the output is still read after the child has been reaped. A process the child
    // left behind may hold its pipes open for good; the run must end all the same.
    static constexpr std::chrono::milliseconds kOutputGracePeriod{3000};

    // Makes a broken pipe an error instead of a signal in this process, once for the process:
    // a child that closes its standard input early must not end the application.
    SystemProcessRunner();

    std::expected<ProcessResult, ProcessRunnerError> run(const std::filesystem::path& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const ProcessRunOptions& options = {},
                                                         std::stop_token stopToken = {}) override;

    // The kept bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD, followed by
    // "\n<output truncated>" when bytes were dropped.
    static std::string decodeProcessOutput(const BoundedOutput& output);

private:
    std::expected<ProcessResult, ProcessRunnerError> runProcess(ProcessBox& box,
                                                                const std::filesystem::path& executable,
                                                                const std::vector<std::string>& arguments,
                                                                const ProcessRunOptions& options,
                                                                std::stop_token stopToken);
};

} // namespace vz
