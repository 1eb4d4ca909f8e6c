#include "platform/av/AudioSampleBufferFileWriter.h"

#include "core/base/WorkGuard.h"
#include "platform/av/FFmpegHandles.h"
#include "platform/av/FragmentedFileSink.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace vz {

namespace {

// The encoder's error code for an exception that ended the encoding.
int encodingStatusOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return AVERROR(ENOMEM);
    } catch (...) {
        return AVERROR_UNKNOWN;
    }
}

// Fragments of half a second, each handed to the kernel as it is complete: a process killed
// while writing loses the fragment under way and the encoder's few frames of delay, well under
// a second of what reached the writer.
constexpr const char* kMovFlags = "+frag_keyframe+empty_moov+default_base_moof";
constexpr const char* kFragmentDurationMicroseconds = "500000";

// Gives the muxer a file that appears on disk with its first fragment, and writes the header.
int openFragmentedOutput(AVFormatContext* format, const std::filesystem::path& path,
                         std::unique_ptr<FragmentedFileSink>& sink) {
    sink = FragmentedFileSink::make(path);
    if (!sink) {
        return AVERROR(ENOMEM);
    }
    format->pb = sink->context();
    format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", kMovFlags, 0);
    av_dict_set(&options, "frag_duration", kFragmentDurationMicroseconds, 0);
    int status = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (status >= 0) {
        status = sink->headerWritten();
    }
    return status;
}

AVSampleFormat inputSampleFormat(AudioSampleBuffer::SampleFormat format) {
    switch (format) {
    case AudioSampleBuffer::SampleFormat::s16:
        return AV_SAMPLE_FMT_S16;
    case AudioSampleBuffer::SampleFormat::f32:
        return AV_SAMPLE_FMT_FLT;
    case AudioSampleBuffer::SampleFormat::other:
        break;
    }
    return AV_SAMPLE_FMT_NONE;
}

bool hasUsableFormat(const AudioSampleBuffer& buffer) {
    return buffer.sampleFormat != AudioSampleBuffer::SampleFormat::other &&
           std::isfinite(buffer.sampleRateHz) && std::lround(buffer.sampleRateHz) > 0 && buffer.channels > 0;
}

} // namespace

struct AudioSampleBufferFileWriter::Segment::Output {
    std::unique_ptr<FragmentedFileSink> sink; // outlives the muxer that writes into it
    av::OutputFormatContext format;           // opened with the first packet
    AVStream* stream = nullptr;
    av::Packet packet;
    std::int64_t originPts = 0;         // the source encoder's time of the segment's first sample
    std::optional<std::int64_t> endPts; // where the next segment begins
    std::optional<AudioFileWriterError> failure;
};

struct AudioSampleBufferFileWriter::Encoder {
    std::unique_ptr<FragmentedFileSink> sink; // outlives the muxer that writes into it
    av::OutputFormatContext format;
    av::CodecContext codec;
    AVStream* stream = nullptr;
    av::Resampler resampler;
    av::AudioFifo fifo;
    av::Frame frame;
    av::Packet packet;

    AudioSampleBuffer::SampleFormat inputFormat = AudioSampleBuffer::SampleFormat::other;
    int inputRateHz = 0;
    int inputChannels = 0;
    std::int64_t nextPts = 0;
    std::vector<std::vector<float>> planes; // resampler output, one plane per channel
    std::vector<void*> planePointers;
    int mainStatus = 0; // the first failure to write this writer's own file

    // Segments still waiting for packets; the open one also waits for its end.
    std::vector<std::shared_ptr<Segment>> segments;
    std::shared_ptr<Segment> openSegment;
    av::Packet lastPacket{av_packet_alloc()};
    bool hasLastPacket = false;

    bool accepts(const AudioSampleBuffer& buffer) const {
        return buffer.sampleFormat == inputFormat && buffer.channels == inputChannels &&
               std::lround(buffer.sampleRateHz) == inputRateHz;
    }

    // Sends one frame (or the end, for nullptr) to the encoder and hands on what comes out.
    // Returns the encoder's failure; a failure to write the file is kept in `mainStatus`, as the
    // encoded audio may still be wanted by a segment.
    int encode(AVFrame* input) {
        int status = avcodec_send_frame(codec.get(), input);
        if (status < 0) {
            return status;
        }
        while ((status = avcodec_receive_packet(codec.get(), packet.get())) >= 0) {
            deliver(packet.get());
        }
        return (status == AVERROR(EAGAIN) || status == AVERROR_EOF) ? 0 : status;
    }

    int frameSize() const { return codec->frame_size > 0 ? codec->frame_size : 1024; }

    // Writes one encoded packet into the segments that cover it and into the file (which takes
    // the packet's data).
    void deliver(AVPacket* encoded) {
        const std::int64_t lead = frameSize();
        for (const auto& segment : segments) {
            const auto& output = *segment->m_output;
            if (encoded->pts >= output.originPts - lead &&
                (!output.endPts || encoded->pts < *output.endPts)) {
                writeToSegment(*segment, encoded);
            }
        }
        // A segment is complete with the packet that ends one frame before the next one begins.
        std::erase_if(segments, [&](const std::shared_ptr<Segment>& segment) {
            const auto& endPts = segment->m_output->endPts;
            if (endPts && encoded->pts + lead >= *endPts) {
                segment->release();
                return true;
            }
            return false;
        });
        av_packet_unref(lastPacket.get());
        hasLastPacket = av_packet_ref(lastPacket.get(), encoded) >= 0;

        if (mainStatus < 0) {
            av_packet_unref(encoded);
            return;
        }
        av_packet_rescale_ts(encoded, codec->time_base, stream->time_base);
        encoded->stream_index = stream->index;
        mainStatus = av_interleaved_write_frame(format.get(), encoded);
    }

    // The segment starts at the frame boundary at or before the next input sample (the FIFO
    // holds less than a frame here). Its file also gets the frame before: without it a decoder
    // could not rebuild the segment's first samples.
    void beginSegment(const std::shared_ptr<Segment>& segment) {
        endOpenSegment();
        segment->m_output->originPts = nextPts;
        if (hasLastPacket && lastPacket->pts >= nextPts - frameSize()) {
            writeToSegment(*segment, lastPacket.get());
        }
        segments.push_back(segment);
        openSegment = segment;
    }

    void endOpenSegment() {
        if (!openSegment) {
            return;
        }
        auto segment = std::move(openSegment);
        openSegment.reset();
        segment->m_output->endPts = nextPts;
        if (hasLastPacket && lastPacket->pts + frameSize() >= nextPts) {
            std::erase(segments, segment);
            segment->release();
        }
    }

    void releaseSegments(const std::optional<int>& failure) {
        for (const auto& segment : segments) {
            if (failure) {
                segment->release(AudioFileWriterError::writeFailed(segment->label(), *failure));
            } else {
                segment->release();
            }
        }
        segments.clear();
        openSegment.reset();
    }

    void writeToSegment(Segment& segment, const AVPacket* encoded) {
        auto& output = *segment.m_output;
        if (output.failure) {
            return;
        }
        if (!output.format) {
            if (auto opened = openSegmentFile(segment); !opened) {
                output.failure = opened.error();
                return;
            }
        }
        if (av_packet_ref(output.packet.get(), encoded) < 0) {
            output.failure = AudioFileWriterError::writeFailed(segment.label(), AVERROR(ENOMEM));
            return;
        }
        AVPacket* copy = output.packet.get();
        // The segment's time line starts where an own encoder's would: at minus one frame.
        if (copy->pts != AV_NOPTS_VALUE) {
            copy->pts -= output.originPts;
        }
        if (copy->dts != AV_NOPTS_VALUE) {
            copy->dts -= output.originPts;
        }
        av_packet_rescale_ts(copy, codec->time_base, output.stream->time_base);
        copy->stream_index = output.stream->index;
        if (const int status = av_interleaved_write_frame(output.format.get(), copy); status < 0) {
            output.failure = AudioFileWriterError::writeFailed(segment.label(), status);
        }
    }

    std::expected<void, AudioFileWriterError> openSegmentFile(Segment& segment) {
        auto& output = *segment.m_output;
        const auto couldNotStart = [&] {
            return std::unexpected(
                AudioFileWriterError(AudioFileWriterError::Case::couldNotStart, segment.label()));
        };
        const std::string path = av::fileUrl(segment.outputPath());
        AVFormatContext* rawFormat = nullptr;
        if (avformat_alloc_output_context2(&rawFormat, nullptr, "ipod", path.c_str()) < 0 ||
            rawFormat == nullptr) {
            return couldNotStart();
        }
        output.format.reset(rawFormat);
        output.stream = avformat_new_stream(rawFormat, nullptr);
        output.packet.reset(av_packet_alloc());
        if (output.stream == nullptr || !output.packet ||
            avcodec_parameters_from_context(output.stream->codecpar, codec.get()) < 0) {
            output.format.reset();
            return std::unexpected(
                AudioFileWriterError(AudioFileWriterError::Case::couldNotAddInput, segment.label()));
        }
        output.stream->time_base = codec->time_base;
        if (openFragmentedOutput(rawFormat, segment.outputPath(), output.sink) < 0) {
            output.format.reset();
            return couldNotStart();
        }
        return {};
    }

    // Encodes whole encoder frames from the FIFO; with `all`, also the short remainder.
    int drain(bool all) {
        const int frameSize = this->frameSize();
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (all && av_audio_fifo_size(fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            int status = 0;
            if (frame->data[0] == nullptr) {
                // One frame buffer serves the whole file; the encoder has let go of it by the time
                // the next frame is filled.
                frame->nb_samples = frameSize;
                frame->format = codec->sample_fmt;
                frame->sample_rate = codec->sample_rate;
                if ((status = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout)) < 0 ||
                    (status = av_frame_get_buffer(frame.get(), 0)) < 0) {
                    return status;
                }
            }
            if ((status = av_frame_make_writable(frame.get())) < 0) {
                return status;
            }
            frame->nb_samples = count;
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), count) != count) {
                return AVERROR(EIO);
            }
            frame->pts = nextPts;
            nextPts += count;
            if ((status = encode(frame.get())) < 0) {
                return status;
            }
        }
        return 0;
    }

    // Converts `frameCount` input frames (nullptr: whatever the resampler still holds) into the FIFO.
    int resample(const std::uint8_t* bytes, int frameCount) {
        const int capacity = swr_get_out_samples(resampler.get(), frameCount);
        if (capacity < 0) {
            return capacity;
        }
        for (auto& plane : planes) {
            if (plane.size() < static_cast<std::size_t>(capacity)) {
                plane.resize(static_cast<std::size_t>(capacity));
            }
        }
        for (std::size_t channel = 0; channel < planes.size(); ++channel) {
            planePointers[channel] = planes[channel].data();
        }
        const std::uint8_t* inputs[] = {bytes};
        const int converted =
            swr_convert(resampler.get(), reinterpret_cast<std::uint8_t**>(planePointers.data()), capacity,
                        bytes ? inputs : nullptr, bytes ? frameCount : 0);
        if (converted < 0) {
            return converted;
        }
        if (converted > 0 && av_audio_fifo_write(fifo.get(), planePointers.data(), converted) != converted) {
            return AVERROR(ENOMEM);
        }
        return 0;
    }
};

AudioSampleBufferFileWriter::AudioSampleBufferFileWriter(std::filesystem::path outputPath, std::string label,
                                                         bool expectsRealTimeInput)
    : m_outputPath(std::move(outputPath)), m_label(std::move(label)),
      m_expectsRealTimeInput(expectsRealTimeInput) {
    std::error_code ignored;
    std::filesystem::remove(m_outputPath, ignored);
}

AudioSampleBufferFileWriter::~AudioSampleBufferFileWriter() {
    if (!m_finishResult) {
        (void)finish();
    }
}

std::expected<void, AudioFileWriterError>
AudioSampleBufferFileWriter::prepareWriter(const AudioSampleBuffer& buffer) {
    if (!hasUsableFormat(buffer)) {
        return std::unexpected(AudioFileWriterError(AudioFileWriterError::Case::missingAudioFormat, m_label));
    }
    const auto couldNotAddInput = [this] {
        return std::unexpected(AudioFileWriterError(AudioFileWriterError::Case::couldNotAddInput, m_label));
    };
    const auto couldNotStart = [this] {
        return std::unexpected(AudioFileWriterError(AudioFileWriterError::Case::couldNotStart, m_label));
    };

    // The file itself appears only with its first fragment; a folder that is not there is
    // known now.
    std::error_code folderError;
    const auto folder = m_outputPath.has_parent_path() ? m_outputPath.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, folderError)) {
        return couldNotStart();
    }

    av::silenceLibraryLog();
    auto encoder = std::make_unique<Encoder>();
    encoder->inputFormat = buffer.sampleFormat;
    encoder->inputRateHz = static_cast<int>(std::lround(buffer.sampleRateHz));
    encoder->inputChannels = buffer.channels;
    const int outputRateHz = std::max(kMinimumSampleRateHz, encoder->inputRateHz);
    const int channels = std::max(1, buffer.channels);

    AVFormatContext* rawFormat = nullptr;
    const std::string path = av::fileUrl(m_outputPath);
    if (avformat_alloc_output_context2(&rawFormat, nullptr, "ipod", path.c_str()) < 0 ||
        rawFormat == nullptr) {
        return couldNotStart();
    }
    encoder->format.reset(rawFormat);

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        return couldNotAddInput();
    }
    encoder->codec.reset(avcodec_alloc_context3(codec));
    if (!encoder->codec) {
        return couldNotAddInput();
    }
    AVCodecContext* context = encoder->codec.get();
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = outputRateHz;
    av_channel_layout_default(&context->ch_layout, channels);
    context->bit_rate = kBitRate;
    context->time_base = AVRational{1, outputRateHz};
    context->thread_count = 1;
    if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The encoder's quick search keeps a recording's encoding far ahead of real time on one core;
    // the default search costs about twice as much for no audible gain in speech at 128 kb/s.
    av_opt_set(context->priv_data, "aac_coder", "fast", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        return couldNotAddInput();
    }
    encoder->stream = avformat_new_stream(encoder->format.get(), nullptr);
    if (encoder->stream == nullptr ||
        avcodec_parameters_from_context(encoder->stream->codecpar, context) < 0) {
        return couldNotAddInput();
    }
    encoder->stream->time_base = context->time_base;

    AVChannelLayout inputLayout{};
    av_channel_layout_default(&inputLayout, channels);
    SwrContext* rawResampler = nullptr;
    const int resamplerStatus = swr_alloc_set_opts2(
        &rawResampler, &context->ch_layout, AV_SAMPLE_FMT_FLTP, outputRateHz, &inputLayout,
        inputSampleFormat(buffer.sampleFormat), encoder->inputRateHz, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    encoder->resampler.reset(rawResampler);
    if (resamplerStatus < 0 || swr_init(rawResampler) < 0) {
        return couldNotAddInput();
    }
    encoder->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, context->frame_size * 4));
    encoder->frame.reset(av_frame_alloc());
    encoder->packet.reset(av_packet_alloc());
    if (!encoder->fifo || !encoder->frame || !encoder->packet) {
        return couldNotAddInput();
    }
    encoder->planes.resize(static_cast<std::size_t>(channels));
    encoder->planePointers.resize(static_cast<std::size_t>(channels));

    if (openFragmentedOutput(encoder->format.get(), m_outputPath, encoder->sink) < 0) {
        return couldNotStart();
    }

    m_encoder = std::move(encoder);
    m_encodingThread = std::jthread([this] {
        // What the encoding throws fails the file like an encoder error: what was written stays.
        WorkGuard::run(
            [this] { encodeLoop(); },
            [this](const std::exception_ptr& failure) { stopEncoding(encodingStatusOf(failure)); });
    });
    return {};
}

void AudioSampleBufferFileWriter::append(const AudioSampleBuffer& buffer) {
    if (m_finishResult || buffer.bytes.empty()) {
        return;
    }
    if (!m_encoder) {
        if (!hasUsableFormat(buffer)) {
            // Not a failure: such a buffer carries nothing to write, and the next buffer with a
            // format starts the file. Only a file that cannot be made is reported.
            return;
        }
        if (auto prepared = prepareWriter(buffer); !prepared) {
            // Kept for finish(); the next buffer tries again, after silence standing for this one.
            if (!m_prepareFailure) {
                m_prepareFailure = prepared.error();
            }
            m_pendingSilenceFrames += buffer.frameCount();
            return;
        }
        m_prepareFailure.reset();
    }
    if (!m_encoder->accepts(buffer) || buffer.frameCount() == 0) {
        return; // a stream keeps the format of its first buffer
    }

    const std::size_t frames = buffer.frameCount();
    const auto capacity = static_cast<std::size_t>(kQueueCapacitySeconds * m_encoder->inputRateHz);
    std::unique_lock lock(m_mutex);
    // After a failure to write the file, encoding goes on only for an open segment.
    if (m_encoderFailed || (m_failure && !m_openSegment)) {
        return;
    }
    // An open segment may also use room of its own, as much as a writer of its own would have:
    // behind a backlog of earlier audio, a new segment still gets its first seconds.
    const auto hasRoom = [&] {
        return m_queue.empty() || m_queuedFrames + frames <= capacity ||
               (m_openSegment && m_openSegmentFrames + frames <= capacity);
    };
    if (!hasRoom()) {
        if (m_expectsRealTimeInput) {
            // The encoder is behind: drop rather than hold up the capture thread, and keep the
            // time line with silence, which costs no memory while it waits.
            m_pendingSilenceFrames += frames;
            ++m_droppedBuffers;
            return;
        }
        m_roomWanted = capacity / 2;
        m_changed.wait(lock, [&] { return hasRoom() || m_encoderFailed; });
        m_roomWanted.reset();
        if (m_encoderFailed) {
            return;
        }
    }
    const bool wasEmpty = m_queue.empty();
    enqueuePendingSilence();
    m_queue.push_back({buffer, nullptr, false, 0});
    m_queuedFrames += frames;
    m_didAppendSample = true;
    if (m_openSegment) {
        m_openSegment->m_didAppendSample = true;
        m_openSegmentFrames += frames;
    }
    lock.unlock();
    // Only an idle encoding thread needs waking; one at work takes the buffer on its next turn.
    if (wasEmpty) {
        m_changed.notify_all();
    }
}

void AudioSampleBufferFileWriter::enqueuePendingSilence() {
    if (m_pendingSilenceFrames == 0 || !m_encoder) {
        return;
    }
    m_queue.push_back({{}, nullptr, false, m_pendingSilenceFrames});
    m_pendingSilenceFrames = 0;
}

std::shared_ptr<AudioSampleBufferFileWriter::Segment>
AudioSampleBufferFileWriter::beginSegment(std::filesystem::path outputPath, std::string label) {
    auto segment = std::make_shared<Segment>(std::move(outputPath), std::move(label));
    if (m_finishResult) {
        segment->release(); // nothing more will be encoded
        return segment;
    }
    m_openSegment = segment;
    m_openSegmentFrames = 0;
    enqueueMarker({{}, segment, false});
    return segment;
}

void AudioSampleBufferFileWriter::endSegment() {
    if (!m_openSegment || m_finishResult) {
        return;
    }
    m_openSegment.reset();
    enqueueMarker({{}, nullptr, true});
}

void AudioSampleBufferFileWriter::enqueueMarker(QueueItem item) {
    std::unique_lock lock(m_mutex);
    const bool wasEmpty = m_queue.empty();
    // Silence for dropped audio belongs before the boundary, where the audio was.
    enqueuePendingSilence();
    m_queue.push_back(std::move(item));
    lock.unlock();
    if (wasEmpty) {
        m_changed.notify_all();
    }
}

void AudioSampleBufferFileWriter::encodeLoop() {
    for (;;) {
        QueueItem item;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_inputFinished; });
            if (m_queue.empty()) {
                return;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedFrames -= item.buffer.frameCount();
            // A waiting offline caller is woken once half the queue is free, not for every buffer.
            if (m_roomWanted && m_queuedFrames <= *m_roomWanted) {
                m_changed.notify_all();
            }
        }
        if (item.beginsSegment) {
            m_encoder->beginSegment(item.beginsSegment);
            continue;
        }
        if (item.endsSegment) {
            m_encoder->endOpenSegment();
            continue;
        }

        int status = 0;
        if (item.silenceFrames > 0) {
            status = encodeSilence(item.silenceFrames);
        } else {
            status =
                m_encoder->resample(item.buffer.bytes.data(), static_cast<int>(item.buffer.frameCount()));
            if (status >= 0) {
                status = m_encoder->drain(false);
            }
        }
        if (status < 0) {
            stopEncoding(status);
            return;
        }
        if (m_encoder->mainStatus < 0 && !m_failure) {
            std::lock_guard lock(m_mutex);
            m_failure = AudioFileWriterError::writeFailed(m_label, m_encoder->mainStatus);
            m_failed = true;
        }
    }
}

void AudioSampleBufferFileWriter::stopEncoding(int status) {
    m_encoder->releaseSegments(status);
    std::lock_guard lock(m_mutex);
    m_failure = AudioFileWriterError::writeFailed(m_label, status);
    m_failed = true;
    m_encoderFailed = true;
    for (auto& queued : m_queue) {
        if (queued.beginsSegment) {
            queued.beginsSegment->release(
                AudioFileWriterError::writeFailed(queued.beginsSegment->label(), status));
        }
    }
    m_queue.clear();
    m_queuedFrames = 0;
    m_changed.notify_all();
}

std::optional<AudioFileWriterError> AudioSampleBufferFileWriter::failure() {
    if (m_prepareFailure) {
        return m_prepareFailure;
    }
    if (!m_failed.load()) {
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    return m_failure;
}

int AudioSampleBufferFileWriter::encodeSilence(std::size_t frames) {
    constexpr std::size_t kPieceFrames = 4096;
    const std::size_t sampleBytes = m_encoder->inputFormat == AudioSampleBuffer::SampleFormat::s16 ? 2 : 4;
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(m_encoder->inputChannels);
    // Zero is silence in both input formats.
    const std::vector<std::uint8_t> zeros(kPieceFrames * frameBytes, 0);
    while (frames > 0) {
        const std::size_t piece = std::min(frames, kPieceFrames);
        int status = m_encoder->resample(zeros.data(), static_cast<int>(piece));
        if (status >= 0) {
            status = m_encoder->drain(false);
        }
        if (status < 0) {
            return status;
        }
        frames -= piece;
    }
    return 0;
}

void AudioSampleBufferFileWriter::stopEncodingThread() {
    {
        std::lock_guard lock(m_mutex);
        enqueuePendingSilence();
        m_inputFinished = true;
    }
    m_changed.notify_all();
    if (m_encodingThread.joinable()) {
        m_encodingThread.join();
    }
}

void AudioSampleBufferFileWriter::releaseAllSegments() {
    if (m_encoder) {
        m_encoder->releaseSegments(std::nullopt);
    }
    std::lock_guard lock(m_mutex);
    for (auto& queued : m_queue) {
        if (queued.beginsSegment) {
            queued.beginsSegment->release();
        }
    }
    m_queue.clear();
    m_queuedFrames = 0;
    m_openSegment.reset();
}

std::expected<void, AudioFileWriterError> AudioSampleBufferFileWriter::finish() {
    if (m_finishResult) {
        return *m_finishResult;
    }
    if (!m_encoder && m_prepareFailure) {
        releaseAllSegments();
        m_finishResult = std::unexpected(*m_prepareFailure);
        return *m_finishResult;
    }
    if (!m_encoder || !m_didAppendSample) {
        if (m_encoder) {
            // The file was opened but no audio ever reached it: leave nothing behind.
            stopEncodingThread();
            releaseAllSegments();
            m_encoder.reset();
            std::error_code ignored;
            std::filesystem::remove(m_outputPath, ignored);
        }
        releaseAllSegments();
        m_finishResult.emplace();
        return *m_finishResult;
    }

    stopEncodingThread();
    const auto failed = [this](int status) {
        return std::unexpected(AudioFileWriterError::writeFailed(m_label, status));
    };
    std::expected<void, AudioFileWriterError> result;
    if (m_encoderFailed) {
        // What reached the disk before the failure stays there as fragments.
        result = std::unexpected(*m_failure);
    } else {
        int status = m_encoder->resample(nullptr, 0);
        if (status >= 0) {
            status = m_encoder->drain(true);
        }
        if (status >= 0) {
            status = m_encoder->encode(nullptr);
        }
        if (status < 0) {
            m_encoder->releaseSegments(status);
            result = failed(status);
        } else {
            // The segments have every packet now; they complete their files themselves.
            m_encoder->releaseSegments(std::nullopt);
            status = m_encoder->mainStatus;
            if (status >= 0) {
                status = av_write_trailer(m_encoder->format.get());
            }
            if (status >= 0) {
                status = m_encoder->sink->close();
            }
            if (status < 0) {
                result = failed(status);
            }
        }
    }
    releaseAllSegments();
    m_encoder.reset();
    m_finishResult = result;
    return result;
}

AudioSampleBufferFileWriter::Segment::Segment(std::filesystem::path outputPath, std::string label)
    : m_outputPath(std::move(outputPath)), m_label(std::move(label)), m_output(std::make_unique<Output>()) {
    std::error_code ignored;
    std::filesystem::remove(m_outputPath, ignored);
}

AudioSampleBufferFileWriter::Segment::~Segment() {
    // The source writer holds a segment until it released it, so this never waits.
    if (!m_finishResult) {
        (void)finish();
    }
}

void AudioSampleBufferFileWriter::Segment::release(std::optional<AudioFileWriterError> failure) {
    std::lock_guard lock(m_mutex);
    if (m_released) {
        return;
    }
    if (failure && !m_output->failure) {
        m_output->failure = std::move(failure);
    }
    m_released = true;
    m_releasedChanged.notify_all();
}

std::expected<void, AudioFileWriterError> AudioSampleBufferFileWriter::Segment::finish() {
    std::unique_lock lock(m_mutex);
    if (m_finishResult) {
        return *m_finishResult;
    }
    m_releasedChanged.wait(lock, [this] { return m_released; });
    auto& output = *m_output;
    std::expected<void, AudioFileWriterError> result;
    if (!m_didAppendSample) {
        // No audio of its own: like a writer that never got a buffer, it leaves no file.
        output.format.reset();
        std::error_code ignored;
        std::filesystem::remove(m_outputPath, ignored);
    } else if (output.failure) {
        result = std::unexpected(*output.failure);
    } else if (output.format) {
        int status = av_write_trailer(output.format.get());
        if (status >= 0) {
            status = output.sink->close();
        }
        if (status < 0) {
            result = std::unexpected(AudioFileWriterError::writeFailed(m_label, status));
        }
    }
    output.format.reset();
    m_finishResult = result;
    return result;
}

} // namespace vz
