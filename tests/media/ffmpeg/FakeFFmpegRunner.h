#pragma once

#include "core/process/ProcessRunning.h"

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace vz::test {

// Stands in for ffmpeg: every run writes a small file at the output (the last argument) and
// succeeds, unless the output's name contains `failWhenOutputContains`, in which case it writes
// nothing and exits 1 with a diagnostic.
class FakeFFmpegRunner : public ProcessRunning {
public:
    std::string failWhenOutputContains;

    std::expected<ProcessResult, ProcessRunnerError>
    run(const std::filesystem::path&, const std::vector<std::string>& arguments,
        const std::optional<std::string>&, const std::optional<std::filesystem::path>&,
        const std::optional<ProcessEnvironment>&, std::stop_token) override {
        {
            std::lock_guard lock(m_mutex);
            m_runs.push_back(arguments);
        }
        const std::string output = arguments.empty() ? std::string() : arguments.back();
        if (!failWhenOutputContains.empty() && output.find(failWhenOutputContains) != std::string::npos) {
            return ProcessResult{1, "", "Conversion failed: invalid data", false, false};
        }
        std::ofstream(output) << "fake audio";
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
