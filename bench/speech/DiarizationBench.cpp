// Diarization benchmarks. Prints one BENCH line per figure:
//  1. real-time factor on a 10-minute three-voice meeting with pink noise at 20 dB SNR;
//  2. that meeting's diarization error rate (0.25 s collar);
//  3. re-labelling a 2-hour four-voice recording as after a stop: the whole diarization of its
//     samples, in seconds, and the memory it needs beyond the samples it is given.
#include "platform/speech/SpeakerDiarizationEngine.h"

#include "support/SyntheticMeeting.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void benchLine(const char* name, double ours, const std::string& ref, const std::string& ratio,
               const char* target, bool met) {
    std::printf("BENCH %s ours=%.4f ref=%s ratio=%s target=%s met=%s\n", name, ours, ref.c_str(),
                ratio.c_str(), target, met ? "yes" : "no");
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// Resident-set figures of this process in MB from /proc/self/status ("VmRSS", "VmHWM").
double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Starts a new peak for VmHWM (the kernel resets it when "5" is written to clear_refs).
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return clear.good();
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<vz::test::ReferenceTurn> hypothesisOf(const vz::DiarizationOutput& output) {
    std::vector<vz::test::ReferenceTurn> turns;
    for (const auto& segment : output.segments) {
        turns.push_back(
            {segment.start, segment.end, segment.speakers.empty() ? -1 : segment.speakers.front()});
    }
    return turns;
}

vz::test::SyntheticMeeting meetingOrExit(const vz::test::MeetingPlan& plan) {
    auto meeting = vz::test::makeSyntheticMeeting(plan);
    if (meeting.samples.empty()) {
        std::fprintf(stderr, "espeak-ng produced no audio\n");
        std::exit(1);
    }
    return meeting;
}

} // namespace

int main() {
    const auto engine = vz::SpeakerDiarizationEngine::make({}, {});

    std::printf("Making a 10-minute three-voice meeting with pink noise at 20 dB SNR...\n");
    vz::test::MeetingPlan noisyPlan;
    noisyPlan.voices = {{.voice = "en-us"}, {.voice = "en+f3"}, {.voice = "en-gb-x-rp+m7"}};
    noisyPlan.minSeconds = 600;
    noisyPlan.seed = 42;
    auto noisy = meetingOrExit(noisyPlan);
    const double snr = vz::test::addNoise(noisy, vz::test::soxNoise("pinknoise", 60), 20.0);
    (void)engine->diarize(noisy.samples);
    std::vector<double> runs;
    vz::DiarizationOutput output;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        output = *engine->diarize(noisy.samples);
        runs.push_back(seconds(start));
    }
    std::sort(runs.begin(), runs.end());
    const double noisySeconds = runs[1];
    const double der = vz::test::diarizationErrorRate(noisy.turns, hypothesisOf(output), 0.25);
    std::printf(
        "noisy meeting: %.1f s of audio at %.1f dB SNR, %d of 3 speakers found, DER %.4f, %.3f s per run\n",
        noisy.durationSeconds(), snr, output.speakerCount, der, noisySeconds);

    std::printf("Making a 2-hour four-voice recording...\n");
    vz::test::MeetingPlan longPlan;
    longPlan.voices = {
        {.voice = "en-us"}, {.voice = "en+f3"}, {.voice = "en-gb-x-rp+m7"}, {.voice = "en+f5", .pitch = 70}};
    longPlan.minSeconds = 7200;
    longPlan.seed = 7;
    auto recording = meetingOrExit(longPlan);
    recording.samples.shrink_to_fit();
    const double inputMegabytes = double(recording.samples.size() * sizeof(float)) / (1024.0 * 1024.0);
    const double residentBefore = statusMegabytes("VmRSS");
    const bool peakReset = resetPeakMemory();
    const auto start = Clock::now();
    const auto relabelled = *engine->diarize(recording.samples);
    const double relabelSeconds = seconds(start);
    const double workingMegabytes = statusMegabytes("VmHWM") - residentBefore;
    const double longDer = vz::test::diarizationErrorRate(recording.turns, hypothesisOf(relabelled), 0.25);
    std::printf(
        "2-hour recording: %.1f s of audio (%.0f MB of samples), %d of 4 speakers found, DER %.4f, %.3f s, "
        "%.1f MB beyond the samples%s\n",
        recording.durationSeconds(), inputMegabytes, relabelled.speakerCount, longDer, relabelSeconds,
        workingMegabytes, peakReset ? "" : " (peak could not be reset: figure includes earlier peaks)");

    benchLine("speech_diarization_noisy_realtime_factor", noisySeconds / noisy.durationSeconds(),
              number(noisy.durationSeconds()), number(noisySeconds / noisy.durationSeconds()), "ratio<=0.01",
              noisySeconds / noisy.durationSeconds() <= 0.01);
    benchLine("speech_diarization_noisy_20db_der", der, "-", "-", "<=0.10", der <= 0.10);
    benchLine("speech_relabel_2h", relabelSeconds, "-", "-", "<=2s", relabelSeconds <= 2.0);
    benchLine("speech_relabel_2h_peak_memory_mb", workingMegabytes, "-", "-", "<=200MB",
              workingMegabytes <= 200.0);
    return 0;
}
