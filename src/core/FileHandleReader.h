#pragma once

#include "core/BoundedOutput.h"
#include "core/WakeupEvent.h"

#include <cstddef>
#include <cstdint>

namespace vz {

// Reads a pipe to its end while keeping only a bounded prefix, so a chatty child never
// blocks on a full pipe and never costs more memory than the cap plus one read.
class FileHandleReader {
public:
    static constexpr std::size_t kReadSize = 65536;

    // Reads `fd` until end of file, keeping the first `limit` bytes (none when `limit` < 1) and
    // setting `truncated` once a byte has been dropped. When `abandon` is given, the reader also
    // watches it and stops, returning what it has kept so far, as soon as it is signalled; `fd`
    // is then switched to non-blocking mode. A read error other than EINTR ends the read like end
    // of file. Does not close `fd`.
    static BoundedOutput readBounded(int fd, std::int64_t limit, const WakeupEvent* abandon = nullptr);
};

} // namespace vz
