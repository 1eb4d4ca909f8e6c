#include "support/SilentSoundServer.h"

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vz::test {

SilentSoundServer::SilentSoundServer(const std::filesystem::path& socketPath) {
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        m_previousServer = previous;
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    if (m_listener >= 0 && (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                            ::listen(m_listener, 4) != 0)) {
        ::close(m_listener);
        m_listener = -1;
    }
    ::setenv("PULSE_SERVER", ("unix:" + socketPath.string()).c_str(), 1);
}

SilentSoundServer::~SilentSoundServer() {
    if (m_previousServer) {
        ::setenv("PULSE_SERVER", m_previousServer->c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

} // namespace vz::test
