#pragma once

#include "core/base/FileSystemError.h"

#include <expected>
#include <filesystem>
#include <string_view>

namespace vz {

// The private scratch folder of one agent-tool run: the request and the answer hold the whole
// transcript, so only the user may look in. The folder goes away with everything in it on every
// way out, success, failure or cancellation alike; a failure to remove it is of no use to report.
class AgentRunFolder {
public:
    // A new folder named `prefix` followed by a fresh upper-case UUID in the temporary folder,
    // made with mode 0700. Missing parents are not made, and an existing folder is an error.
    static std::expected<AgentRunFolder, FileSystemError> create(std::string_view prefix);

    AgentRunFolder(AgentRunFolder&& other) noexcept;
    AgentRunFolder& operator=(AgentRunFolder&&) = delete;
    AgentRunFolder(const AgentRunFolder&) = delete;
    AgentRunFolder& operator=(const AgentRunFolder&) = delete;
    ~AgentRunFolder();

    const std::filesystem::path& path() const { return m_path; }

    // Writes `bytes` to the file `name` inside the folder in one step: a private temporary file
    // (mode 0600), flushed to disk, renamed over the target. Returns the file's path.
    std::expected<std::filesystem::path, FileSystemError> writeFile(std::string_view name,
                                                                    std::string_view bytes) const;

private:
    explicit AgentRunFolder(std::filesystem::path path) : m_path(std::move(path)) {}

    std::filesystem::path m_path;
};

} // namespace vz
