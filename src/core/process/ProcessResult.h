#pragma once

#include <cstdint>
#include <string>

namespace vz {

// What a finished child process left behind. Texts are UTF-8 with invalid sequences replaced;
// a text that went past its cap ends with "\n<output truncated>".
struct ProcessResult {
    std::int32_t exitCode = 0;
    std::string stdout;
    std::string stderr;
    bool stdoutTruncated = false;
    bool stderrTruncated = false;

    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

} // namespace vz
