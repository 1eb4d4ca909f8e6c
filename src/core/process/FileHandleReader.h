#pragma once

#include "core/process/BoundedOutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vz {

// Reads a pipe to its end while keeping only a bounded prefix, so a chatty child never blocks
// on a full pipe and never costs more memory than the cap plus one read.
class FileHandleReader {
public:
    static constexpr std::size_t kReadSize = 65536;

    enum class Progress {
        readSome,   // stopped after a short read: the pipe is most likely empty for now
        wouldBlock, // a non-blocking descriptor has nothing to give yet
        endOfFile,  // the writers are gone (a read error other than EINTR counts as this)
    };

    // Keeps the first `limit` bytes; none when `limit` < 1.
    explicit FileHandleReader(std::int64_t limit);

    // Reads from `fd` until a read comes back short, would block, or meets end of file.
    Progress readAvailable(int fd);

    const BoundedOutput& output() const { return m_output; }
    BoundedOutput takeOutput() { return std::move(m_output); }

    // Reads `fd` until end of file, blocking as needed, and returns the kept prefix; `truncated`
    // is set only when a byte was dropped. Does not close `fd`.
    static BoundedOutput readBounded(int fd, std::int64_t limit);

private:
    void keep(const char* bytes, std::size_t size);

    std::size_t m_cap;
    BoundedOutput m_output;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace vz
