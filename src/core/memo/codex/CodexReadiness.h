#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vz {

// The state of the Codex CLI as the application shows it.
struct CodexReadiness {
    enum class Status {
        ready,
        cliMissing,
        notLoggedIn,
        unavailable,
    };

    Status status = Status::unavailable;
    std::optional<std::filesystem::path> executableURL;
    std::string loginStatus; // one sanitised line; empty when the CLI was not found or the check failed
    std::string detail;      // one sentence for display

    bool isReady() const { return status == Status::ready; }

    friend bool operator==(const CodexReadiness& a, const CodexReadiness& b);
};

} // namespace vz
