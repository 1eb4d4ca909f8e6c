/*
 * Closes the descriptor it holds, if any, before taking the new one.
 */
#include "core/base/ScopedFd.h"

#include <unistd.h>

namespace vz {

void ScopedFd::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

} // namespace vz
