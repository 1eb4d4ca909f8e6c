/*
 * Decodes an audio file with FFmpeg into interleaved float samples that are handed out in blocks
 * of the caller's size. open() probes the file, picks the best audio stream, opens its decoder and
 * works out the file's length, then stores every handle in State. read() drives State::fill(),
 * which moves packets from the demuxer to the decoder and passes decoded frames through a
 * resampler into the pending queue. read() then copies frames out of that queue. readAll() and
 * durationSeconds() are built only on open() and read().
 */
#include "platform/av/AudioFileDecoder.h"

#include "platform/av/FFmpegHandles.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vz {

namespace {

// Produces an error of the given kind whose detail is the library's text for the status code.
AudioDecodeError failure(AudioDecodeError::Case kind, int status) {
    return {kind, av::errorText(status)};
}

// Adds up packet durations when the container states no length (raw streams, some live files).
std::int64_t lengthFromPackets(const std::string& url, int streamIndex, AVRational timeBase, int rateHz) {
    // Uses a separate context, read through once to the end; a failure to open or probe yields 0,
    // the value that means no length is known.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0) {
        return 0;
    }
    av::InputFormatContext format(raw);
    av::Packet packet(av_packet_alloc());
    if (!packet || avformat_find_stream_info(format.get(), nullptr) < 0) {
        return 0;
    }
    std::int64_t total = 0;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Only packets of the chosen stream that state a duration are counted, so packets with
        // duration 0 add nothing to the sum.
        if (packet->stream_index == streamIndex && packet->duration > 0) {
            total += packet->duration;
        }
        av_packet_unref(packet.get());
    }
    // Converts stream ticks to frames. For example, 900000 ticks in a 1/90000 time base at 44100
    // Hz give 441000 frames.
    return av_rescale_q(total, timeBase, AVRational{1, rateHz});
}

} // namespace

// Kept behind a pointer, so the header names no FFmpeg types and the decoder moves as a single
// pointer.
struct AudioFileDecoder::State {
    av::InputFormatContext format;
    av::CodecContext codec;
    av::Packet packet;
    av::Frame frame;
    av::Resampler resampler;
    // Holds -1 until open() finds the audio stream; fill() passes on only packets carrying this
    // index.
    int streamIndex = -1;

    ChannelMix channelMix = ChannelMix::keep;
    int fileRateHz = 0;
    int fileChannels = 0;
    std::int64_t fileLengthFrames = 0;
    // outputChannels is 1 for sumToMono and fileChannels otherwise; open() rejects a count of 0,
    // which matters because pendingFrames() divides by it.
    int outputRateHz = 0;
    int outputChannels = 0;

    // The resampler is set up from the first decoded frame and again if the stream's format changes.
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_NONE;
    int resamplerRateHz = 0;
    int resamplerChannels = 0;

    // Resized to the resampler's capacity on every conversion and reused across frames; it holds
    // the source channels interleaved.
    std::vector<float> converted;  // resampler output, all of the file's channels
    std::vector<float> pending;    // decoded frames not yet handed out, in the output layout
    // Counted in samples, not frames: handing out 10 stereo frames moves it by 20.
    std::size_t pendingOffset = 0; // in samples
    bool demuxerDone = false;
    bool decoderDone = false;

    // For example, 1000 queued samples with an offset of 200 in stereo leave 400 frames.
    std::size_t pendingFrames() const {
        return (pending.size() - pendingOffset) / static_cast<std::size_t>(outputChannels);
    }

    // Converts the frame's sample format and rate to packed float at the output rate and keeps its
    // channel layout unchanged. Channels are folded later, in convert(). Returns a negative FFmpeg
    // status on failure.
    int setUpResampler(const AVFrame& decoded) {
        const int channels = decoded.ch_layout.nb_channels;
        AVChannelLayout layout{};
        // A frame whose channel order is unspecified gets the default layout for its channel
        // count.
        if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&layout, channels);
        } else if (int status = av_channel_layout_copy(&layout, &decoded.ch_layout); status < 0) {
            return status;
        }
        SwrContext* raw = nullptr;
        int status =
            swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, outputRateHz, &layout,
                                static_cast<AVSampleFormat>(decoded.format), decoded.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // The new context is handed to the handle before swr_init is checked, so a context that
        // fails to initialise is still held by it.
        resampler.reset(raw);
        if (status < 0 || (status = swr_init(raw)) < 0) {
            return status;
        }
        // convert() compares each later frame against these three recorded values.
        resamplerFormat = static_cast<AVSampleFormat>(decoded.format);
        resamplerRateHz = decoded.sample_rate;
        resamplerChannels = channels;
        return 0;
    }

    // Converts one decoded frame (nullptr: what the resampler still holds) and queues the result.
    int convert(const AVFrame* decoded) {
        // The resampler is rebuilt for the first frame, or whenever the sample format, rate or
        // channel count changes. Samples still buffered in the old context are not flushed first.
        if (decoded != nullptr &&
            (!resampler || decoded->format != resamplerFormat || decoded->sample_rate != resamplerRateHz ||
             decoded->ch_layout.nb_channels != resamplerChannels)) {
            if (int status = setUpResampler(*decoded); status < 0) {
                return status;
            }
        }
        // With no resampler yet, meaning no frame has decoded, a flush has nothing to convert and
        // returns 0.
        if (!resampler) {
            return 0;
        }
        const int inputFrames = decoded ? decoded->nb_samples : 0;
        // Gives an upper bound on the output for this input plus anything the resampler still
        // buffers. A value of 0 ends the call without an error.
        const int capacity = swr_get_out_samples(resampler.get(), inputFrames);
        if (capacity <= 0) {
            return capacity;
        }
        const auto sourceChannels = static_cast<std::size_t>(resamplerChannels);
        converted.resize(static_cast<std::size_t>(capacity) * sourceChannels);
        auto* output = reinterpret_cast<std::uint8_t*>(converted.data());
        // Returns the number of frames actually produced, at most capacity. A negative result is
        // passed up as an error, and 0 adds nothing to the queue.
        const int frames = swr_convert(
            resampler.get(), &output, capacity,
            decoded ? const_cast<const std::uint8_t**>(decoded->extended_data) : nullptr, inputFrames);
        if (frames <= 0) {
            return frames;
        }
        // Hand-out position moves forward; drop what was already read before growing the queue.
        if (pendingOffset > 0) {
            // Compacting before appending stops the queue from growing across reads, because
            // read() can leave part of it unconsumed.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingOffset));
            pendingOffset = 0;
        }
        const auto count = static_cast<std::size_t>(frames);
        // Channels are added without dividing by their count: two channels at 0.5 give 1.0.
        if (channelMix == ChannelMix::sumToMono) {
            const std::size_t start = pending.size();
            pending.resize(start + count);
            for (std::size_t i = 0; i < count; ++i) {
                float sum = 0;
                for (std::size_t c = 0; c < sourceChannels; ++c) {
                    sum += converted[i * sourceChannels + c];
                }
                pending[start + i] = sum;
            }
        } else if (sourceChannels == static_cast<std::size_t>(outputChannels)) {
            pending.insert(pending.end(), converted.begin(),
                           converted.begin() + static_cast<std::ptrdiff_t>(count * sourceChannels));
        } else {
            // The stream changed its channel count midway: keep the layout callers were promised.
            const auto wanted = static_cast<std::size_t>(outputChannels);
            const std::size_t start = pending.size();
            // New slots start at zero. With one source channel and two promised, the second
            // channel stays silent; extra source channels are dropped.
            pending.resize(start + count * wanted, 0.0F);
            for (std::size_t i = 0; i < count; ++i) {
                for (std::size_t c = 0; c < std::min(wanted, sourceChannels); ++c) {
                    pending[start + i * wanted + c] = converted[i * sourceChannels + c];
                }
            }
        }
        return 0;
    }

    // Converts every frame the decoder has ready. EAGAIN (it needs more input) and EOF (it is
    // fully drained) both end the loop normally and return 0.
    int receiveFrames() {
        int status = 0;
        while ((status = avcodec_receive_frame(codec.get(), frame.get())) >= 0) {
            status = convert(frame.get());
            // The frame is unreferenced so that the next receive can reuse it.
            av_frame_unref(frame.get());
            if (status < 0) {
                return status;
            }
        }
        return (status == AVERROR(EAGAIN) || status == AVERROR_EOF) ? 0 : status;
    }

    // Decodes until at least `wanted` frames wait or the audio ends.
    std::expected<void, AudioDecodeError> fill(std::size_t wanted, const std::stop_token& stopToken) {
        // Each turn reads at most one packet and then collects what the decoder produced. Once
        // decoderDone is set, later calls return at once with whatever is still queued.
        while (pendingFrames() < wanted && !decoderDone) {
            // Cancellation is checked once per packet, and frames already queued stay there.
            if (stopToken.stop_requested()) {
                return std::unexpected(AudioDecodeError(AudioDecodeError::Case::cancelled));
            }
            if (!demuxerDone) {
                const int status = av_read_frame(format.get(), packet.get());
                if (status == AVERROR_EOF || status == AVERROR_INVALIDDATA) {
                    // A file cut off mid-fragment ends in data the demuxer cannot frame: stop there.
                    demuxerDone = true;
                    // Sending nullptr puts the decoder into draining mode, so receiveFrames() can
                    // collect its last buffered frames.
                    avcodec_send_packet(codec.get(), nullptr);
                } else if (status < 0) {
                    return std::unexpected(failure(AudioDecodeError::Case::readFailed, status));
                } else {
                    // Packets from other streams are released without being sent to the decoder.
                    if (packet->stream_index == streamIndex) {
                        const int sent = avcodec_send_packet(codec.get(), packet.get());
                        // A packet that does not decode is skipped; anything else is a real failure.
                        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                            av_packet_unref(packet.get());
                            return std::unexpected(failure(AudioDecodeError::Case::readFailed, sent));
                        }
                    }
                    av_packet_unref(packet.get());
                }
            }
            const int status = receiveFrames();
            // INVALIDDATA from the decoder is tolerated here, the same way an undecodable packet
            // is skipped.
            if (status < 0 && status != AVERROR_INVALIDDATA) {
                return std::unexpected(failure(AudioDecodeError::Case::readFailed, status));
            }
            if (demuxerDone) {
                // The drain happens in the same turn that sees the end of input, and setting
                // decoderDone ends this loop and every later one.
                decoderDone = true;
                // Drain the decoder completely, then the resampler's delay line.
                if (const int drained = receiveFrames(); drained < 0 && drained != AVERROR_INVALIDDATA) {
                    return std::unexpected(failure(AudioDecodeError::Case::readFailed, drained));
                }
                // Passing nullptr flushes the resampler's delayed tail into the pending queue.
                if (const int flushed = convert(nullptr); flushed < 0) {
                    return std::unexpected(failure(AudioDecodeError::Case::readFailed, flushed));
                }
            }
        }
        // Success with fewer frames than wanted happens only once the audio has ended.
        return {};
    }
};

// These members are defined here because State is a complete type only in this file.
AudioFileDecoder::AudioFileDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
AudioFileDecoder::AudioFileDecoder(AudioFileDecoder&&) noexcept = default;
AudioFileDecoder& AudioFileDecoder::operator=(AudioFileDecoder&&) noexcept = default;
AudioFileDecoder::~AudioFileDecoder() = default;

std::expected<AudioFileDecoder, AudioDecodeError> AudioFileDecoder::open(const std::filesystem::path& path,
                                                                         std::optional<int> sampleRateHz,
                                                                         ChannelMix channelMix) {
    av::silenceLibraryLog();
    auto state = std::make_unique<State>();
    state->channelMix = channelMix;
    const std::string url = av::fileUrl(path);

    AVFormatContext* raw = nullptr;
    if (const int status = avformat_open_input(&raw, url.c_str(), nullptr, nullptr); status < 0) {
        return std::unexpected(failure(AudioDecodeError::Case::openFailed, status));
    }
    state->format.reset(raw);
    if (const int status = avformat_find_stream_info(raw, nullptr); status < 0) {
        return std::unexpected(failure(AudioDecodeError::Case::openFailed, status));
    }
    const AVCodec* codec = nullptr;
    // Returns the stream index or a negative error, and stores the stream's decoder in codec when
    // one exists.
    state->streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (state->streamIndex == AVERROR_STREAM_NOT_FOUND) {
        return std::unexpected(AudioDecodeError(AudioDecodeError::Case::noAudioStream));
    }
    // A negative index is clamped to 0 so this lookup stays in range before the check below; that
    // stream is then used only to name a codec in the error.
    const AVStream* stream = raw->streams[std::max(state->streamIndex, 0)];
    if (state->streamIndex < 0 || codec == nullptr) {
        return std::unexpected(AudioDecodeError(AudioDecodeError::Case::decoderUnavailable,
                                                avcodec_get_name(stream->codecpar->codec_id)));
    }
    // Only the audio stream is read; the demuxer can skip everything else (cover art, video).
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        raw->streams[i]->discard =
            static_cast<int>(i) == state->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    state->codec.reset(avcodec_alloc_context3(codec));
    // The container's codec parameters are copied into the context before it is opened.
    if (!state->codec || avcodec_parameters_to_context(state->codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(state->codec.get(), codec, nullptr) < 0) {
        return std::unexpected(AudioDecodeError(AudioDecodeError::Case::decoderUnavailable, codec->name));
    }
    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (!state->packet || !state->frame) {
        return std::unexpected(failure(AudioDecodeError::Case::readFailed, AVERROR(ENOMEM)));
    }

    // A stream that states no rate or channel count is rejected; later frame counts divide by both
    // values.
    state->fileRateHz = stream->codecpar->sample_rate;
    state->fileChannels = stream->codecpar->ch_layout.nb_channels;
    if (state->fileRateHz <= 0 || state->fileChannels <= 0) {
        return std::unexpected(AudioDecodeError(AudioDecodeError::Case::decoderUnavailable,
                                                "The audio stream states no sample rate or channel count."));
    }
    const AVRational perFrame{1, state->fileRateHz};
    // The length is taken from the stream's duration first, then from the container's duration in
    // microseconds, then from summed packets. For example, 2500000 µs at 48000 Hz gives 120000
    // frames.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        state->fileLengthFrames = av_rescale_q(stream->duration, stream->time_base, perFrame);
    } else if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
        state->fileLengthFrames = av_rescale_q(raw->duration, AV_TIME_BASE_Q, perFrame);
    } else {
        state->fileLengthFrames =
            lengthFromPackets(url, state->streamIndex, stream->time_base, state->fileRateHz);
    }

    // Either the requested rate or the file's own rate; a value of 0 or below is rejected before
    // any resampler is built.
    state->outputRateHz = sampleRateHz.value_or(state->fileRateHz);
    if (state->outputRateHz <= 0) {
        return std::unexpected(AudioDecodeError(AudioDecodeError::Case::readFailed,
                                                "The requested sample rate is not above 0."));
    }
    state->outputChannels = channelMix == ChannelMix::sumToMono ? 1 : state->fileChannels;
    return AudioFileDecoder(std::move(state));
}

int AudioFileDecoder::fileSampleRateHz() const {
    return m_state->fileRateHz;
}
int AudioFileDecoder::fileChannels() const {
    return m_state->fileChannels;
}
std::int64_t AudioFileDecoder::fileLengthFrames() const {
    return m_state->fileLengthFrames;
}
int AudioFileDecoder::sampleRateHz() const {
    return m_state->outputRateHz;
}
int AudioFileDecoder::channels() const {
    return m_state->outputChannels;
}

std::expected<std::size_t, AudioDecodeError>
AudioFileDecoder::read(std::vector<float>& samples, std::size_t maxFrames, std::stop_token stopToken) {
    // The vector is emptied first, so it is left empty both on an error and at the end of the
    // audio.
    samples.clear();
    // Returns 0 without decoding anything, which looks the same as the end of the audio.
    if (maxFrames == 0) {
        return 0;
    }
    if (auto filled = m_state->fill(maxFrames, stopToken); !filled) {
        return std::unexpected(filled.error());
    }
    State& state = *m_state;
    // fill() may queue more than was asked, because each decoded frame is converted whole. Only
    // maxFrames frames are copied out; the rest wait for the next call.
    const std::size_t frames = std::min(maxFrames, state.pendingFrames());
    const std::size_t count = frames * static_cast<std::size_t>(state.outputChannels);
    const auto begin = state.pending.begin() + static_cast<std::ptrdiff_t>(state.pendingOffset);
    samples.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
    state.pendingOffset += count;
    // Once the queue is fully handed out, it is emptied so the next fill starts at offset 0.
    if (state.pendingOffset == state.pending.size()) {
        state.pending.clear();
        state.pendingOffset = 0;
    }
    return frames;
}

std::expected<std::vector<float>, AudioDecodeError>
AudioFileDecoder::readAll(const std::filesystem::path& path, std::optional<int> sampleRateHz,
                          ChannelMix channelMix, std::stop_token stopToken) {
    auto decoder = open(path, sampleRateHz, channelMix);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    constexpr std::size_t kBlockFrames = 1 << 16;
    std::vector<float> all;
    // The reserve is the file's length scaled to the output rate, plus one frame, times the
    // channel count. For example, 441000 frames at 44100 Hz read at 16000 Hz in mono reserve
    // 160001 samples.
    if (decoder->fileLengthFrames() > 0 && decoder->fileSampleRateHz() > 0) {
        const double scale = static_cast<double>(decoder->sampleRateHz()) / decoder->fileSampleRateHz();
        all.reserve(static_cast<std::size_t>(static_cast<double>(decoder->fileLengthFrames()) * scale + 1) *
                    static_cast<std::size_t>(decoder->channels()));
    }
    std::vector<float> block;
    for (;;) {
        auto frames = decoder->read(block, kBlockFrames, stopToken);
        if (!frames) {
            return std::unexpected(frames.error());
        }
        // A read of 0 frames marks the end, and the blocks gathered so far are returned.
        if (*frames == 0) {
            return all;
        }
        all.insert(all.end(), block.begin(), block.end());
    }
}

std::optional<double> AudioFileDecoder::durationSeconds(const std::filesystem::path& path) {
    // Opens the file at its own rate, keeping all channels, so the length and rate stay in the
    // file's terms.
    auto decoder = open(path);
    if (!decoder || decoder->fileSampleRateHz() <= 0) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(decoder->fileLengthFrames()) / decoder->fileSampleRateHz();
    // The negated test also rejects NaN along with a length of 0.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace vz
