#pragma once

#include "core/process/ProcessResult.h"
#include "core/process/ProcessRunOptions.h"
#include "core/process/ProcessRunnerError.h"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

using ProcessEnvironment = std::map<std::string, std::string>;

// Every external program goes through this interface. Runs block the calling thread; a
// requested stop on `stopToken` kills the child's whole process group.
class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    // Runs `executable` (used as given, never searched on PATH) with `arguments` after argument 0.
    // `input`, when present, is written to the child's standard input; absent means end of file.
    // `environment`, when present, is the child's whole environment.
    virtual std::expected<ProcessResult, ProcessRunnerError>
    run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
        const std::optional<std::string>& input, const std::optional<std::filesystem::path>& workingDirectory,
        const std::optional<ProcessEnvironment>& environment, std::stop_token stopToken = {}) = 0;

    // The same with a limit in seconds, after which the child is killed and the run fails with
    // `timedOut`. The default races the plain run against a sleep; real runners override it.
    virtual std::expected<ProcessResult, ProcessRunnerError>
    run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
        const std::optional<std::string>& input, const std::optional<std::filesystem::path>& workingDirectory,
        const std::optional<ProcessEnvironment>& environment, double timeoutSeconds,
        std::stop_token stopToken = {});

    // The same with every setting of `options`. The default hands the time-out to one of the two
    // runs above and leaves the output limit to the implementation; real runners override it.
    virtual std::expected<ProcessResult, ProcessRunnerError>
    run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
        const std::optional<std::string>& input, const std::optional<std::filesystem::path>& workingDirectory,
        const std::optional<ProcessEnvironment>& environment, const ProcessRunOptions& options,
        std::stop_token stopToken = {});
};

} // namespace vz
