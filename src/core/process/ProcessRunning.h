#pragma once

#include "core/process/ProcessResult.h"
#include "core/process/ProcessRunOptions.h"
#include "core/process/ProcessRunnerError.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

// Every external program goes through this interface. Runs block the calling thread; a
// requested stop on `stopToken` kills the child's whole process group.
class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    // Runs `executable` (used as given, never searched on PATH) with `arguments` after argument 0,
    // as `options` say.
    virtual std::expected<ProcessResult, ProcessRunnerError> run(const std::filesystem::path& executable,
                                                                 const std::vector<std::string>& arguments,
                                                                 const ProcessRunOptions& options = {},
                                                                 std::stop_token stopToken = {}) = 0;
};

} // namespace vz
