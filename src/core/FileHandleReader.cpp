#include "core/FileHandleReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace vz {

namespace {

// Blocks until `fd` is readable or `abandonFd` is signalled; false for the latter.
bool waitReadable(int fd, int abandonFd) {
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {abandonFd, POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (entries[1].revents != 0) {
            return false;
        }
        if (entries[0].revents != 0) {
            return true; // data, end of file (POLLHUP) or an error: the next read tells which
        }
    }
}

} // namespace

BoundedOutput FileHandleReader::readBounded(int fd, std::int64_t limit, const WakeupEvent* abandon) {
    BoundedOutput output;
    const std::size_t cap = limit < 1 ? 0 : static_cast<std::size_t>(limit);
    if (abandon != nullptr) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        }
    }
    output.data.reserve(std::min(cap, kReadSize));
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);

    while (abandon == nullptr || !abandon->isSignalled()) {
        const ssize_t count = ::read(fd, buffer.get(), kReadSize);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && abandon != nullptr &&
                waitReadable(fd, abandon->fd())) {
                continue;
            }
            break;
        }
        if (count == 0) {
            break;
        }
        const std::size_t piece = static_cast<std::size_t>(count);
        const std::size_t kept = output.data.size();
        if (kept >= cap) {
            output.truncated = true;
        } else if (piece <= cap - kept) {
            output.data.append(buffer.get(), piece);
        } else {
            output.data.append(buffer.get(), cap - kept);
            output.truncated = true;
        }
    }
    return output;
}

} // namespace vz
