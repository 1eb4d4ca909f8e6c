#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vz {

using ProcessEnvironment = std::map<std::string, std::string>;

// Everything about one run beyond the program and its arguments. The defaults are those of almost
// every caller: nothing on standard input, our own working folder and environment, no limit on
// the wait, and 1 MiB kept of each output stream.
struct ProcessRunOptions {
    static constexpr std::int64_t kDefaultOutputLimitBytes = 1048576;

    // Written to the child's standard input; none means end of file.
    std::optional<std::string> input;
    std::optional<std::filesystem::path> workingDirectory;
    // The child's whole environment; none inherits ours.
    std::optional<ProcessEnvironment> environment;
    // Seconds after which the child is killed and the run fails with `timedOut`.
    std::optional<double> timeoutSeconds;
    // Bytes kept of standard output and, separately, of standard error; the rest is read and
    // dropped.
    std::int64_t outputLimitBytes = kDefaultOutputLimitBytes;
};

} // namespace vz
