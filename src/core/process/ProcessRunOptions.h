#pragma once

#include <cstdint>
#include <optional>

namespace vz {

// The settings of one run beyond the program and what it is given. The defaults are those of
// almost every caller: no limit on the wait, and 1 MiB kept of each output stream.
struct ProcessRunOptions {
    static constexpr std::int64_t kDefaultOutputLimitBytes = 1048576;

    // Seconds after which the child is killed and the run fails with `timedOut`.
    std::optional<double> timeoutSeconds;
    // Bytes kept of standard output and, separately, of standard error; the rest is read and
    // dropped.
    std::int64_t outputLimitBytes = kDefaultOutputLimitBytes;
};

} // namespace vz
