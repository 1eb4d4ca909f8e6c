// Speaker turns of a microphone-and-system recording as the program records it: each source
// encoded on its own at the capture rate, the two mixed and brought to 16 kHz mono by ffmpeg, and
// that file diarized. One talker on the microphone and another from the speakers are two speakers.
#include "core/process/SystemProcessRunner.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeechAudioLoader.h"

#include "support/SyntheticMeeting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

constexpr double kCaptureRateHz = 44100;
constexpr int kCaptureChannels = 2;

// Writes 16 kHz mono samples as a capture source does: stereo buffers at the capture rate into
// the AAC writer.
bool writeSource(const std::filesystem::path& path, const std::vector<float>& samples) {
    AudioSampleBufferFileWriter writer(path, "source", false);
    const double step = 16000.0 / kCaptureRateHz;
    const auto frames = static_cast<std::size_t>(double(samples.size()) / step);
    constexpr std::size_t kBufferFrames = 4410;
    for (std::size_t first = 0; first < frames; first += kBufferFrames) {
        AudioSampleBuffer buffer;
        buffer.presentationTimeSeconds = double(first) / kCaptureRateHz;
        buffer.sampleRateHz = kCaptureRateHz;
        buffer.channels = kCaptureChannels;
        buffer.sampleFormat = AudioSampleBuffer::SampleFormat::f32;
        const std::size_t count = std::min(kBufferFrames, frames - first);
        std::vector<float> interleaved(count * kCaptureChannels);
        for (std::size_t i = 0; i < count; ++i) {
            const double at = double(first + i) * step;
            const auto left = static_cast<std::size_t>(at);
            const double fraction = at - double(left);
            const float a = samples[left];
            const float b = left + 1 < samples.size() ? samples[left + 1] : a;
            const auto value = static_cast<float>(a + (b - a) * fraction);
            for (int c = 0; c < kCaptureChannels; ++c) {
                interleaved[i * kCaptureChannels + static_cast<std::size_t>(c)] = value;
            }
        }
        buffer.bytes.resize(interleaved.size() * sizeof(float));
        std::memcpy(buffer.bytes.data(), interleaved.data(), buffer.bytes.size());
        writer.append(buffer);
    }
    return writer.finish().has_value();
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) {
        sum += double(s) * s;
    }
    return std::sqrt(sum / double(std::max<std::size_t>(samples.size(), 1)));
}

struct RecordedCase {
    const char* name;
    unsigned seed;
    double microphoneGain;      // of the talker on the microphone
    double microphoneNoiseDbfs; // the microphone's own hiss, none when 0
    double echoGain;            // the speakers' talker heard again by the microphone, none when 0
    const char* room = "";      // reverberance of the room the microphone is in, none when empty
};

void PrintTo(const RecordedCase& c, std::ostream* out) {
    *out << c.name;
}

class DiarizerOnRecordedSources : public ::testing::TestWithParam<RecordedCase> {};

TEST_P(DiarizerOnRecordedSources, aTalkerOnEachSourceIsTwoSpeakers) {
    const auto& c = GetParam();
    // A low male voice on the microphone, a high female one from the speakers, about a minute.
    test::MeetingPlan plan;
    plan.voices = {{.voice = "en-us", .gain = c.microphoneGain}, {.voice = "en+f5", .pitch = 75}};
    plan.minSeconds = 64;
    plan.seed = c.seed;
    const auto meeting = test::makeSyntheticMeeting(plan);
    ASSERT_FALSE(meeting.samples.empty()) << "espeak-ng produced no audio";

    // Each turn's samples, up to the next turn, go to its talker's source.
    std::vector<float> microphone(meeting.samples.size(), 0.0f), system(meeting.samples.size(), 0.0f);
    for (std::size_t t = 0; t < meeting.turns.size(); ++t) {
        const auto from = static_cast<std::size_t>(meeting.turns[t].start * 16000);
        const auto to = t + 1 < meeting.turns.size()
                            ? static_cast<std::size_t>(meeting.turns[t + 1].start * 16000)
                            : meeting.samples.size();
        auto& source = meeting.turns[t].speaker == 0 ? microphone : system;
        std::copy(meeting.samples.begin() + static_cast<std::ptrdiff_t>(from),
                  meeting.samples.begin() + static_cast<std::ptrdiff_t>(std::min(to, meeting.samples.size())),
                  source.begin() + static_cast<std::ptrdiff_t>(from));
    }
    if (*c.room) {
        ASSERT_TRUE(test::applySoxEffects(microphone, {"reverb", c.room}));
    }
    if (c.echoGain > 0) {
        auto echo = system;
        ASSERT_TRUE(test::applySoxEffects(echo, {"reverb", "60"}));
        for (std::size_t i = 0; i < microphone.size(); ++i) {
            microphone[i] += static_cast<float>(c.echoGain * echo[i]);
        }
    }
    if (c.microphoneNoiseDbfs < 0) {
        const auto noise = test::soxNoise("pinknoise", 30);
        ASSERT_FALSE(noise.empty()) << "sox produced no noise";
        const double gain = std::pow(10.0, c.microphoneNoiseDbfs / 20.0) / rms(noise);
        for (std::size_t i = 0; i < microphone.size(); ++i) {
            microphone[i] += static_cast<float>(gain * noise[i % noise.size()]);
        }
    }

    test::TempDir folder;
    const auto microphoneFile = folder / "microphone.m4a";
    const auto systemFile = folder / "system-audio.m4a";
    ASSERT_TRUE(writeSource(microphoneFile, microphone));
    ASSERT_TRUE(writeSource(systemFile, system));
    const FFmpegAudioTool ffmpeg(std::make_shared<SystemProcessRunner>());
    const auto mixed = folder / "audio.m4a";
    const auto normalized = folder / "audio-16khz-mono.wav";
    const auto made = ffmpeg.mixCapturedAudio(systemFile, microphoneFile, mixed, normalized);
    ASSERT_TRUE(made.has_value()) << made.error().description();
    const auto samples = SpeechAudioLoader::loadMonoSamples(normalized);
    ASSERT_TRUE(samples.has_value());

    SpeakerDiarizationEngine::Settings settings;
    settings.fullRedundancy = true;
    settings.segmenterWorkers = 4;
    const auto output = SpeakerDiarizationEngine::make({}, settings)->diarize(*samples);
    ASSERT_TRUE(output.has_value());
    std::vector<test::ReferenceTurn> hypothesis;
    for (const auto& segment : output->segments) {
        hypothesis.push_back(
            {segment.start, segment.end, segment.speakers.empty() ? -1 : segment.speakers.front()});
    }
    const double der = test::diarizationErrorRate(meeting.turns, hypothesis, 0.25);
    std::printf("%s: %.0f s, %zu turns, %d speakers found, DER %.4f\n", c.name, meeting.durationSeconds(),
                meeting.turns.size(), output->speakerCount, der);
    EXPECT_EQ(output->speakerCount, 2);
    EXPECT_LE(der, 0.10);
}

INSTANTIATE_TEST_SUITE_P(
    MicrophoneAndSpeakers, DiarizerOnRecordedSources,
    ::testing::Values(RecordedCase{"bothAtFullLevel", 1, 1.0, 0, 0},
                      RecordedCase{"quietMicrophoneWithHiss", 2, 0.3, -60, 0},
                      // The talker on the microphone 20 dB under the one from the speakers.
                      RecordedCase{"faintMicrophone", 6, 0.1, -60, 0},
                      // The microphone in a room, hearing the speakers too.
                      RecordedCase{"faintMicrophoneInARoomHearingTheSpeakers", 9, 0.1, -60, 0.3, "70"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
