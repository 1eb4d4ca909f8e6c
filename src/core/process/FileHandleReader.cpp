/*
 * Reads a pipe while keeping only a bounded prefix of it. readAvailable drains a descriptor one 64
 * KiB read at a time and hands each chunk to keep, which appends bytes only up to the cap and sets
 * truncated for the rest. readBounded repeats readAvailable until end of file, waiting in poll
 * whenever a non-blocking descriptor has nothing to give yet.
 */
#include "core/process/FileHandleReader.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vz {

FileHandleReader::FileHandleReader(std::int64_t limit)
    : m_cap(limit < 1 ? 0 : static_cast<std::size_t>(limit)),
      m_buffer(std::make_unique_for_overwrite<char[]>(kReadSize)) {
    // Reserving the smaller of the cap and one read avoids allocating a whole 1 MiB cap up front;
    // a cap of 100 reserves 100 bytes.
    m_output.data.reserve(std::min(m_cap, kReadSize));
}

FileHandleReader::Progress FileHandleReader::readAvailable(int fd) {
    for (;;) {
        const ssize_t count = ::read(fd, m_buffer.get(), kReadSize);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::wouldBlock : Progress::endOfFile;
        }
        if (count == 0) {
            return Progress::endOfFile;
        }
        keep(m_buffer.get(), static_cast<std::size_t>(count));
        // A read that fills the whole buffer may have left more behind, so the loop reads again;
        // only a short read stops it.
        if (static_cast<std::size_t>(count) < kReadSize) {
            return Progress::readSome;
        }
    }
}

void FileHandleReader::keep(const char* bytes, std::size_t size) {
    const std::size_t kept = m_output.data.size();
    // Example with a cap of 10 and 8 bytes already kept: a 5-byte chunk keeps 2 bytes and sets
    // truncated. Once the cap is reached, later chunks are still read but dropped.
    if (kept >= m_cap) {
        m_output.truncated = true;
    } else if (size <= m_cap - kept) {
        m_output.data.append(bytes, size);
    } else {
        m_output.data.append(bytes, m_cap - kept);
        m_output.truncated = true;
    }
}

BoundedOutput FileHandleReader::readBounded(int fd, std::int64_t limit) {
    FileHandleReader reader(limit);
    for (;;) {
        const Progress progress = reader.readAvailable(fd);
        if (progress == Progress::endOfFile) {
            break;
        }
        if (progress == Progress::wouldBlock) {
            pollfd entry{fd, POLLIN, 0};
            // A timeout of -1 waits without limit; a poll failure other than EINTR ends the
            // reading with whatever was kept so far.
            if (::poll(&entry, 1, -1) < 0 && errno != EINTR) {
                break;
            }
        }
    }
    return reader.takeOutput();
}

} // namespace vz
