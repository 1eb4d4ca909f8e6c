#include "platform/av/FragmentedFileSink.h"

#include "core/library/AtomicFile.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vz {

namespace {
constexpr int kBufferBytes = 32 * 1024;
} // namespace

std::unique_ptr<FragmentedFileSink> FragmentedFileSink::make(std::filesystem::path path) {
    std::unique_ptr<FragmentedFileSink> sink(new FragmentedFileSink(std::move(path)));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) {
        return nullptr;
    }
    sink->m_context = avio_alloc_context(buffer, kBufferBytes, 1, sink.get(), nullptr,
                                         &FragmentedFileSink::writePacket, &FragmentedFileSink::seek);
    if (sink->m_context == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    return sink;
}

FragmentedFileSink::~FragmentedFileSink() {
    if (m_context != nullptr) {
        av_freep(&m_context->buffer);
        avio_context_free(&m_context);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int FragmentedFileSink::headerWritten() {
    avio_flush(m_context);
    m_headerBytes = m_size;
    return m_context->error < 0 ? m_context->error : m_error;
}

int FragmentedFileSink::close() {
    avio_flush(m_context);
    int status = m_context->error < 0 ? m_context->error : m_error;
    // Audio that ended exactly on a full buffer has not been given its file yet.
    if (status >= 0 && m_fd < 0 && m_headerBytes && m_size > *m_headerBytes) {
        status = m_error = createFile();
    }
    if (m_fd >= 0) {
        if (::close(m_fd) < 0 && status >= 0) {
            status = AVERROR(errno);
        }
        m_fd = -1;
    }
    m_pending.clear();
    return status;
}

int FragmentedFileSink::writePacket(void* opaque, std::uint8_t* data, int size) {
    return static_cast<FragmentedFileSink*>(opaque)->write(data, size);
}

int FragmentedFileSink::write(const std::uint8_t* data, int size) {
    if (m_error < 0) {
        return m_error;
    }
    if (m_fd < 0) {
        const auto end = static_cast<std::size_t>(m_position + size);
        if (m_pending.size() < end) {
            m_pending.resize(end);
        }
        std::copy_n(data, size, m_pending.begin() + m_position);
        m_position += size;
        m_size = std::max(m_size, m_position);
        // The I/O layer hands over a full buffer while a fragment is still being written and a
        // shorter piece when the muxer flushes at the end of one; only then is the first
        // fragment whole.
        if (m_headerBytes && m_size > *m_headerBytes && size < kBufferBytes) {
            if (const int created = createFile(); created < 0) {
                return m_error = created;
            }
        }
        return size;
    }
    std::int64_t written = 0;
    while (written < size) {
        const ssize_t count = ::pwrite(m_fd, data + written, static_cast<std::size_t>(size - written),
                                       static_cast<off_t>(m_position + written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return m_error = AVERROR(errno);
        }
        written += count;
    }
    m_position += size;
    m_size = std::max(m_size, m_position);
    return size;
}

// The header and the first whole fragment appear under the file's name in one rename, so a process
// killed at any moment leaves either no file or one that holds audio. A temporary left by a kill
// has the library's temporary-file form and is swept when the library is opened.
int FragmentedFileSink::createFile() {
    auto toAVError = [](const FileSystemError& error) {
        return error.code().value() != 0 ? AVERROR(error.code().value()) : AVERROR(EIO);
    };
    auto file = AtomicFile::create(m_path);
    if (!file) {
        return toAVError(file.error());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(m_pending.data()), m_pending.size());
    if (auto appended = file->append(bytes); !appended) {
        return toAVError(appended.error());
    }
    if (auto committed = file->commit(); !committed) {
        return toAVError(committed.error());
    }
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0) {
        return AVERROR(errno);
    }
    m_pending.clear();
    m_pending.shrink_to_fit();
    return 0;
}

std::int64_t FragmentedFileSink::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FragmentedFileSink*>(opaque);
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return self->m_size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = self->m_position + offset;
        break;
    case SEEK_END:
        target = self->m_size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    self->m_position = target;
    return target;
}

} // namespace vz
