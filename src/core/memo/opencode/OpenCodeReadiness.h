#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// The state of the OpenCode CLI as the application shows it.
struct OpenCodeReadiness {
    enum class Status {
        ready,
        cliMissing,
        notAuthenticated,
        unavailable,
    };

    Status status = Status::unavailable;
    std::optional<std::filesystem::path> executableURL;
    std::vector<std::string> credentialProviders; // display names, in the CLI's order
    std::int64_t modelCount = 0;
    std::string detail; // one sentence for display

    bool isReady() const { return status == Status::ready; }

    friend bool operator==(const OpenCodeReadiness& a, const OpenCodeReadiness& b);
};

} // namespace vz
