#pragma once

#include "core/process/ProcessRunning.h"

#include <filesystem>
#include <string>

namespace vz {

// A Codex CLI that was found and reports itself signed in; memo generation runs it as given here.
struct CodexAvailability {
    std::filesystem::path executableURL;
    ProcessEnvironment environment;
    std::string loginStatus;

    friend bool operator==(const CodexAvailability& a, const CodexAvailability& b);
};

} // namespace vz
