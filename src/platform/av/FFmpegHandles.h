#pragma once

// Owning wrappers for the FFmpeg objects the audio file code uses, one deleter per kind, so
// every early return frees what was made before it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vz::av {

struct InputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputFormatContext = std::unique_ptr<AVFormatContext, InputFormatDeleter>;

// An output context owns the file it opened (pb) as well, unless its I/O is the caller's.
struct OutputFormatDeleter {
    void operator()(AVFormatContext* context) const {
        if (context == nullptr) {
            return;
        }
        if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE) &&
            !(context->flags & AVFMT_FLAG_CUSTOM_IO)) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using OutputFormatContext = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// FFmpeg's sentence for an error code ("No space left on device", "Invalid data found ...").
inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "FFmpeg error " + std::to_string(code);
    }
    return text;
}

// A local file for the libraries' I/O layer. The explicit scheme and absolute path keep a file
// name such as "concat:a|b" or "http:x" from being read as another protocol.
inline std::string fileUrl(const std::filesystem::path& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return "file:" + (error ? path : absolute).string();
}

// The libraries log to standard error by default; failures reach callers as errors instead.
inline void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

} // namespace vz::av
