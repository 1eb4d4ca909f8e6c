#pragma once

#include "core/process/ProcessRunning.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace vz::test {

// Stands in for ffmpeg: every run writes its first input (after "-i") to the output (the last
// argument), so audio in stays audio out, or a small file when there is no input; and succeeds,
// unless the output's name contains `failWhenOutputContains`, in which case it writes
// nothing and exits 1 with a diagnostic.
class FakeFFmpegRunner : public ProcessRunning {
public:
    std::string failWhenOutputContains;

    std::expected<ProcessResult, ProcessRunnerError> run(const std::filesystem::path&,
                                                         const std::vector<std::string>& arguments,
                                                         const ProcessRunOptions& = {},
                                                         std::stop_token = {}) override {
        {
            std::lock_guard lock(m_mutex);
            m_runs.push_back(arguments);
        }
        const std::string output = arguments.empty() ? std::string() : arguments.back();
        if (!failWhenOutputContains.empty() && output.find(failWhenOutputContains) != std::string::npos) {
            return ProcessResult{1, "", "Conversion failed: invalid data", false, false};
        }
        const auto input = std::find(arguments.begin(), arguments.end(), "-i");
        std::error_code copyError;
        if (input == arguments.end() || input + 1 == arguments.end() ||
            !std::filesystem::copy_file(*(input + 1), output,
                                        std::filesystem::copy_options::overwrite_existing, copyError)) {
            std::ofstream(output) << "fake audio";
        }
        return ProcessResult{};
    }

    std::vector<std::vector<std::string>> runs() const {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::string>> m_runs;
};

} // namespace vz::test
