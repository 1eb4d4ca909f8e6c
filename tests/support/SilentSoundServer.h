#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vz::test {

// A socket where a sound server should be that takes connections and never answers, the way a
// hung server behaves. While it lives, this process's sound clients are pointed at it
// (PULSE_SERVER); destroying it points them back and closes the socket.
class SilentSoundServer {
public:
    explicit SilentSoundServer(const std::filesystem::path& socketPath);
    ~SilentSoundServer();
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    bool listening() const { return m_listener >= 0; }

private:
    int m_listener = -1;
    std::optional<std::string> m_previousServer;
};

} // namespace vz::test
