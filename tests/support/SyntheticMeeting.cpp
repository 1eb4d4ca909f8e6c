#include "support/SyntheticMeeting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <numeric>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vz::test {
namespace {

const std::vector<std::string> kSentences = {
    "Let us start with the budget for the next quarter",
    "I think the numbers look better than last year",
    "We still need to hire two more engineers",
    "The customer asked for a demo before the end of the month",
    "Can we move the release to next Tuesday",
    "The test results came back this morning",
    "I will send the summary to everyone after the meeting",
    "Our main risk is the supplier in the north",
    "That sounds reasonable to me",
    "Please check the contract before we sign it",
    "The new office opens in the spring",
    "We should ask the design team for feedback",
    "The server costs went up again in March",
    "I agree with the plan but the timeline is tight",
    "Let us meet again on Friday afternoon",
    "Marketing wants a short video for the launch",
};

// Runs a program found on PATH and collects its standard output from a pipe.
std::string runCapturing(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0x1 /* O_WRONLY */, 0);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            out.clear();
        }
    }
    close(fds[0]);
    return out;
}

// Runs samples through sox with the given effects by way of a temporary raw file; none on failure.
std::optional<std::vector<float>> soxProcess(const std::vector<float>& samples,
                                             const std::vector<std::string>& effects) {
    char path[] = "/tmp/vz-sox-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto bytes = samples.size() * sizeof(float);
    const bool written = write(fd, samples.data(), bytes) == static_cast<ssize_t>(bytes);
    close(fd);
    std::vector<std::string> args = {
        "sox", "-R", "-t", "raw", "-r", "16000", "-e", "floating-point", "-b", "32", "-c",
        "1",   path, "-t", "raw", "-r", "16000", "-e", "floating-point", "-b", "32", "-c",
        "1",   "-"};
    args.insert(args.end(), effects.begin(), effects.end());
    const std::string raw = written ? runCapturing(args) : std::string();
    unlink(path);
    if (raw.empty()) {
        return std::nullopt;
    }
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    return out;
}

std::vector<float> renderWith(const MeetingVoice& voice, const std::string& text) {
    const std::string wav = runCapturing({"espeak-ng", "-v", voice.voice, "-p", std::to_string(voice.pitch),
                                          "-s", std::to_string(voice.wordsPerMinute), "--stdout", text});
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0) {
        return {};
    }
    std::uint32_t rate = 0;
    std::memcpy(&rate, wav.data() + 24, 4);
    // espeak-ng writes a 44-byte header with placeholder sizes when writing to a pipe.
    const std::size_t count = (wav.size() - 44) / 2;
    std::vector<float> source(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t s = 0;
        std::memcpy(&s, wav.data() + 44 + 2 * i, 2);
        source[i] = s / 32768.0f;
    }
    // Linear resampling to 16 kHz is plenty for test speech.
    const double ratio = double(rate) / 16000.0;
    std::vector<float> out(static_cast<std::size_t>(count / ratio));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double pos = i * ratio;
        const auto k = static_cast<std::size_t>(pos);
        const double frac = pos - double(k);
        const float a = source[std::min(k, count - 1)];
        const float b = source[std::min(k + 1, count - 1)];
        out[i] = static_cast<float>(a + (b - a) * frac);
    }
    // Trim to the voiced extent: first and last 10 ms frame above -40 dBFS.
    auto loud = [&](std::size_t frame) {
        double e = 0;
        for (std::size_t s = frame * 160; s < std::min(out.size(), frame * 160 + 160); ++s) {
            e += out[s] * out[s];
        }
        return 10 * std::log10(e / 160 + 1e-12) > -40;
    };
    const std::size_t frames = out.size() / 160;
    std::size_t first = 0;
    while (first < frames && !loud(first)) {
        ++first;
    }
    std::size_t last = frames;
    while (last > first && !loud(last - 1)) {
        --last;
    }
    return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(first * 160),
                              out.begin() + static_cast<std::ptrdiff_t>(last * 160));
}

// Renders through a process-wide cache: test programs build several meetings from the same
// voices and sentences, and espeak-ng is the slow part.
std::vector<float> speakWith(const MeetingVoice& voice, const std::string& text) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, int, std::vector<std::string>, std::string>,
                    std::vector<float>>
        cache;
    const auto key = std::make_tuple(voice.voice, voice.pitch, voice.wordsPerMinute, voice.effects, text);
    {
        std::lock_guard lock(mutex);
        if (const auto found = cache.find(key); found != cache.end()) {
            return found->second;
        }
    }
    auto audio = renderWith(voice, text);
    if (!audio.empty() && !voice.effects.empty()) {
        // Effects such as tempo change the length: the whole output is kept.
        auto shifted = soxProcess(audio, voice.effects);
        audio = shifted.value_or(std::vector<float>{});
    }
    if (!audio.empty()) {
        std::lock_guard lock(mutex);
        cache.emplace(key, audio);
    }
    return audio;
}

} // namespace

std::vector<float> speak(const std::string& voice, const std::string& text) {
    return speakWith({.voice = voice}, text);
}

SyntheticMeeting makeSyntheticMeeting(const MeetingPlan& plan) {
    SyntheticMeeting meeting;
    if (plan.voices.empty()) {
        return meeting;
    }
    std::mt19937 rng(plan.seed);
    std::uniform_real_distribution<double> pause(plan.minPauseSeconds, plan.maxPauseSeconds);
    std::vector<double> weights;
    for (const auto& voice : plan.voices) {
        weights.push_back(voice.weight);
    }
    const bool equalWeights = std::ranges::all_of(weights, [&](double w) { return w == weights.front(); });
    // Each utterance as heard (with its room's tail) and the length of the voice in it.
    std::map<std::pair<int, std::size_t>, std::pair<std::vector<float>, std::size_t>> cache;
    std::vector<std::vector<float>> responses(plan.voices.size());
    for (std::size_t v = 0; v < plan.voices.size(); ++v) {
        if (plan.voices[v].room.rt60Seconds > 0) {
            responses[v] = roomResponse(plan.voices[v].room, plan.seed * 31 + unsigned(v));
        }
    }
    meeting.samples.assign(8000, 0.0f);          // half a second of silence to begin with
    std::size_t cursor = meeting.samples.size(); // where the voices so far have ended
    int previous = -1;
    std::size_t sentence = rng() % kSentences.size();
    while (meeting.durationSeconds() < plan.minSeconds) {
        int speaker = static_cast<int>(rng() % plan.voices.size());
        if (!equalWeights) {
            auto others = weights;
            if (previous >= 0) {
                others[static_cast<std::size_t>(previous)] = 0;
            }
            std::discrete_distribution<int> pick(others.begin(), others.end());
            speaker = pick(rng);
        } else if (plan.voices.size() > 1 && speaker == previous) {
            speaker = (speaker + 1 + static_cast<int>(rng() % (plan.voices.size() - 1))) %
                      static_cast<int>(plan.voices.size());
        }
        sentence = (sentence + 1 + rng() % 3) % kSentences.size();
        auto& [audio, voiced] = cache[{speaker, sentence}];
        if (audio.empty()) {
            const auto& voice = plan.voices[static_cast<std::size_t>(speaker)];
            audio = speakWith(voice, kSentences[sentence]);
            if (audio.empty()) {
                return {};
            }
            for (auto& sample : audio) {
                sample = static_cast<float>(sample * voice.gain);
            }
            voiced = audio.size();
            if (const auto& response = responses[static_cast<std::size_t>(speaker)]; !response.empty()) {
                audio = convolve(audio, response);
            }
        }
        std::size_t at = cursor;
        if (plan.overlapShare > 0 && !meeting.turns.empty()) {
            // Back into the previous turn, which ends at the cursor.
            const auto& last = meeting.turns.back();
            at -= static_cast<std::size_t>(plan.overlapShare * (last.end - last.start) * 16000);
        }
        meeting.samples.resize(std::max(meeting.samples.size(), at + audio.size()), 0.0f);
        for (std::size_t i = 0; i < audio.size(); ++i) {
            meeting.samples[at + i] += audio[i];
        }
        meeting.turns.push_back({double(at) / 16000.0, double(at + voiced) / 16000.0, speaker});
        cursor = std::max(cursor, at + voiced);
        if (plan.overlapShare <= 0) {
            cursor += static_cast<std::size_t>(pause(rng) * 16000);
            meeting.samples.resize(std::max(meeting.samples.size(), cursor), 0.0f);
        }
        previous = speaker;
    }
    if (plan.overlapShare > 0) {
        meeting.samples.insert(meeting.samples.end(), 8000, 0.0f);
    }
    return meeting;
}

SyntheticMeeting makeSyntheticMeeting(const std::vector<std::string>& voices, double minSeconds,
                                      unsigned seed) {
    MeetingPlan plan;
    for (const auto& voice : voices) {
        plan.voices.push_back({.voice = voice});
    }
    plan.minSeconds = minSeconds;
    plan.seed = seed;
    return makeSyntheticMeeting(plan);
}

std::vector<float> roomResponse(const Room& room, unsigned seed) {
    constexpr double kRate = 16000;
    // The tail begins a few milliseconds after the direct sound (the first reflections) and is
    // cut where it has fallen by 60 dB.
    const auto onset = static_cast<std::size_t>(0.003 * kRate);
    const auto length = onset + static_cast<std::size_t>(room.rt60Seconds * kRate);
    std::vector<float> response(std::max<std::size_t>(length, 1), 0.0f);
    response[0] = 1.0f;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> tail(length - std::min(length, onset));
    double energy = 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // 60 dB of amplitude decay over rt60: exp(-3 ln(10) t / rt60).
        tail[i] = gauss(rng) * std::exp(-3.0 * std::log(10.0) * double(i) / kRate / room.rt60Seconds);
        energy += tail[i] * tail[i];
    }
    const double scale =
        energy > 0 ? std::sqrt(std::pow(10.0, -room.directToReverberantDb / 10.0) / energy) : 0.0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        response[onset + i] = static_cast<float>(scale * tail[i]);
    }
    return response;
}

namespace {

// In-place radix-2 FFT of a power-of-two length; `inverse` leaves out the 1/n.
void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * std::numbers::pi / double(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

std::vector<float> convolve(const std::vector<float>& signal, const std::vector<float>& response) {
    if (signal.empty() || response.empty()) {
        return {};
    }
    const std::size_t length = signal.size() + response.size() - 1;
    std::size_t n = 1;
    while (n < length) {
        n <<= 1;
    }
    std::vector<std::complex<double>> a(n), b(n);
    std::copy(signal.begin(), signal.end(), a.begin());
    std::copy(response.begin(), response.end(), b.begin());
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] *= b[i];
    }
    fft(a, true);
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<float>(a[i].real() / double(n));
    }
    return out;
}

std::vector<float> babble(const std::vector<MeetingVoice>& talkers, double seconds, unsigned seed) {
    std::vector<float> mixed;
    for (std::size_t t = 0; t < talkers.size(); ++t) {
        MeetingPlan plan;
        plan.voices = {talkers[t]};
        plan.voices.front().gain = 1.0;
        plan.minSeconds = seconds;
        plan.seed = seed * 7 + unsigned(t);
        plan.minPauseSeconds = 0.05;
        plan.maxPauseSeconds = 0.3;
        auto talker = makeSyntheticMeeting(plan);
        if (talker.samples.empty()) {
            return {};
        }
        // Each talker at the same power over its speech, so none of them stands out.
        double power = 0;
        for (const float s : talker.samples) {
            power += double(s) * s;
        }
        const double gain = 0.1 / std::sqrt(std::max(power / double(talker.samples.size()), 1e-12));
        mixed.resize(std::max(mixed.size(), talker.samples.size()), 0.0f);
        for (std::size_t i = 0; i < talker.samples.size(); ++i) {
            mixed[i] += static_cast<float>(gain * talker.samples[i]);
        }
    }
    return mixed;
}

std::vector<float> soxNoise(const std::string& color, double seconds) {
    // -R keeps the generator's seed fixed, so every run mixes the same noise.
    const std::string raw =
        runCapturing({"sox", "-R", "-n", "-t", "raw", "-r", "16000", "-e", "floating-point", "-b", "32", "-c",
                      "1", "-", "synth", std::to_string(seconds), color});
    std::vector<float> noise(raw.size() / sizeof(float));
    std::memcpy(noise.data(), raw.data(), noise.size() * sizeof(float));
    return noise;
}

std::vector<float> pinkNoise(double seconds, unsigned seed) {
    // White noise through six first-order filters whose poles spread from a few hertz to the top
    // of the band, plus a little of it as it is and a sample late, weighed so that the sum falls
    // by 3 dB an octave within a fraction of a decibel.
    constexpr std::array<double, 6> kPoles = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    constexpr std::array<double, 6> kGains = {0.0555179, 0.0750759, 0.1538520,
                                              0.3104856, 0.5329522, -0.0168980};
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<float> noise(static_cast<std::size_t>(std::max(0.0, seconds) * 16000));
    std::array<double, 6> state{};
    double delayed = 0;
    for (auto& sample : noise) {
        const double white = gauss(rng);
        double sum = 0;
        for (std::size_t k = 0; k < state.size(); ++k) {
            state[k] = kPoles[k] * state[k] + white * kGains[k];
            sum += state[k];
        }
        sample = static_cast<float>((sum + delayed + white * 0.5362) * 0.1);
        delayed = white * 0.115926;
    }
    return noise;
}

double addNoise(SyntheticMeeting& meeting, const std::vector<float>& noise, double snrDb) {
    if (noise.empty() || meeting.samples.empty()) {
        return 0;
    }
    auto speechPower = [&] {
        double sum = 0;
        std::size_t count = 0;
        for (const auto& turn : meeting.turns) {
            for (auto i = static_cast<std::size_t>(turn.start * 16000);
                 i < std::min(meeting.samples.size(), static_cast<std::size_t>(turn.end * 16000)); ++i) {
                sum += double(meeting.samples[i]) * meeting.samples[i];
                ++count;
            }
        }
        return sum / double(std::max<std::size_t>(count, 1));
    };
    const double speech = speechPower();
    double noisePower = 0;
    for (std::size_t i = 0; i < meeting.samples.size(); ++i) {
        const double n = noise[i % noise.size()];
        noisePower += n * n;
    }
    noisePower /= double(meeting.samples.size());
    const double gain = std::sqrt(speech / (noisePower * std::pow(10.0, snrDb / 10.0)));
    double mixedNoise = 0;
    for (std::size_t i = 0; i < meeting.samples.size(); ++i) {
        const double n = gain * noise[i % noise.size()];
        meeting.samples[i] = static_cast<float>(meeting.samples[i] + n);
        mixedNoise += n * n;
    }
    mixedNoise /= double(meeting.samples.size());
    return 10.0 * std::log10(speech / mixedNoise);
}

bool applySoxEffects(std::vector<float>& samples, const std::vector<std::string>& effects) {
    auto out = soxProcess(samples, effects);
    if (!out) {
        return false;
    }
    out->resize(samples.size(), 0.0f);
    samples = std::move(*out);
    return true;
}

bool writeWav(const std::string& path, const std::vector<float>& samples, int sampleRateHz) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(sampleRateHz));
    u32(static_cast<std::uint32_t>(sampleRateHz * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (float s : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        u16(static_cast<std::uint16_t>(v));
    }
    return out.good();
}

double diarizationErrorRate(const std::vector<ReferenceTurn>& reference,
                            const std::vector<ReferenceTurn>& hypothesis, double collarSeconds) {
    double end = 0;
    for (const auto& t : reference) {
        end = std::max(end, t.end);
    }
    for (const auto& t : hypothesis) {
        end = std::max(end, t.end);
    }
    const auto frames = static_cast<std::size_t>(std::ceil(end * 100)) + 1;
    std::vector<int> ref(frames, -1), hyp(frames, -1);
    std::vector<bool> scored(frames, true);
    for (const auto& t : reference) {
        for (auto f = static_cast<std::size_t>(t.start * 100);
             f < static_cast<std::size_t>(t.end * 100) && f < frames; ++f) {
            ref[f] = t.speaker;
        }
        for (double edge : {t.start, t.end}) {
            const auto lo = static_cast<long>((edge - collarSeconds) * 100);
            const auto hi = static_cast<long>((edge + collarSeconds) * 100);
            for (long f = std::max(0L, lo); f <= hi && f < static_cast<long>(frames); ++f) {
                scored[static_cast<std::size_t>(f)] = false;
            }
        }
    }
    std::set<int> hypSpeakers, refSpeakers;
    for (const auto& t : hypothesis) {
        hypSpeakers.insert(t.speaker);
        for (auto f = static_cast<std::size_t>(t.start * 100);
             f < static_cast<std::size_t>(t.end * 100) && f < frames; ++f) {
            hyp[f] = t.speaker;
        }
    }
    for (const auto& t : reference) {
        refSpeakers.insert(t.speaker);
    }
    // Frames scored as an error unless both sides speak and the mapping pairs them, so the
    // best one-to-one mapping is the one that pairs the most frames: found exactly by dynamic
    // programming over the sets of reference speakers already taken.
    std::vector<int> hypList(hypSpeakers.begin(), hypSpeakers.end());
    std::vector<int> refList(refSpeakers.begin(), refSpeakers.end());
    std::map<int, std::size_t> hypIndex, refIndex;
    for (std::size_t i = 0; i < hypList.size(); ++i) {
        hypIndex[hypList[i]] = i;
    }
    for (std::size_t i = 0; i < refList.size(); ++i) {
        refIndex[refList[i]] = i;
    }
    std::vector<std::vector<double>> overlap(hypList.size(), std::vector<double>(refList.size(), 0));
    double refTotal = 0;
    double active = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (!scored[f]) {
            continue;
        }
        refTotal += ref[f] >= 0 ? 1 : 0;
        active += (ref[f] >= 0 || hyp[f] >= 0) ? 1 : 0;
        if (ref[f] >= 0 && hyp[f] >= 0) {
            overlap[hypIndex[hyp[f]]][refIndex[ref[f]]] += 1;
        }
    }
    const std::size_t sets = std::size_t{1} << refList.size();
    std::vector<double> bestPaired(sets, -1);
    bestPaired[0] = 0;
    for (std::size_t h = 0; h < hypList.size(); ++h) {
        auto next = bestPaired;
        for (std::size_t taken = 0; taken < sets; ++taken) {
            if (bestPaired[taken] < 0) {
                continue;
            }
            for (std::size_t r = 0; r < refList.size(); ++r) {
                if (!(taken & (std::size_t{1} << r))) {
                    const std::size_t with = taken | (std::size_t{1} << r);
                    next[with] = std::max(next[with], bestPaired[taken] + overlap[h][r]);
                }
            }
        }
        bestPaired = std::move(next);
    }
    const double best = active - *std::max_element(bestPaired.begin(), bestPaired.end());
    return refTotal > 0 ? best / refTotal : (best > 0 ? 1.0 : 0.0);
}

} // namespace vz::test
