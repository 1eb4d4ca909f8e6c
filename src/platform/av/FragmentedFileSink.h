#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vz {

// The byte sink of a fragmented MPEG-4 file that appears on disk only together with its first
// fragment. Until then the header stays in memory, so a process killed before any audio was
// written leaves no file at all instead of a header without samples, which players reject.
//
// Use: hand context() to the muxer (with AVFMT_FLAG_CUSTOM_IO), write the header, call
// headerWritten(); every byte after the header creates the file. The muxer must be freed before
// this object.
class FragmentedFileSink {
public:
    // Null on an allocation failure.
    static std::unique_ptr<FragmentedFileSink> make(std::filesystem::path path);
    ~FragmentedFileSink();
    FragmentedFileSink(const FragmentedFileSink&) = delete;
    FragmentedFileSink& operator=(const FragmentedFileSink&) = delete;

    AVIOContext* context() const { return m_context; }

    // Marks what was written so far as the header. Returns the I/O layer's status.
    int headerWritten();

    // Flushes and closes the file; a sink that never got past the header leaves nothing behind.
    // Returns the first error of the whole file's writing.
    int close();

    // The file exists on disk.
    bool created() const { return m_fd >= 0; }

private:
    explicit FragmentedFileSink(std::filesystem::path path) : m_path(std::move(path)) {}

    static int writePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    int write(const std::uint8_t* data, int size);
    int createFile();

    const std::filesystem::path m_path;
    AVIOContext* m_context = nullptr;
    int m_fd = -1;
    std::vector<std::uint8_t> m_pending; // everything written before the file exists
    std::optional<std::int64_t> m_headerBytes;
    std::int64_t m_position = 0;
    std::int64_t m_size = 0;
    int m_error = 0;
};

} // namespace vz
