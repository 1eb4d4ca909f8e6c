#pragma once

#include <string>
#include <vector>

namespace vz::test {

// Speech made with espeak-ng at test time: turns of several voices with short pauses, at 16 kHz
// mono, with the true speaker turns (the voiced extent of each utterance) for scoring.
struct ReferenceTurn {
    double start = 0;
    double end = 0;
    int speaker = 0;
};

struct SyntheticMeeting {
    std::vector<float> samples;
    std::vector<ReferenceTurn> turns;
    double durationSeconds() const { return double(samples.size()) / 16000.0; }
};

// Renders one sentence with an espeak-ng voice (e.g. "en-us", "en+f3"), resampled to 16 kHz and
// trimmed of leading and trailing silence. Empty on failure.
std::vector<float> speak(const std::string& voice, const std::string& text);

// The path from a talker to the microphone in a room: the direct sound, then a tail of noise that
// decays by 60 dB in `rt60Seconds` and carries `directToReverberantDb` less energy than the
// direct sound (negative: more). No room when `rt60Seconds` is 0.
struct Room {
    double rt60Seconds = 0;
    double directToReverberantDb = 0;
};

// One talker of a meeting: an espeak-ng voice, optionally shifted in pitch (0-99, espeak-ng's
// default 50) and rate (words per minute), at a gain, taking turns in proportion to `weight`.
// `effects` are sox effects applied to each utterance (e.g. {"pitch", "-300"}, {"tempo", "1.2"}).
// In a room, each utterance is heard through the talker's own impulse response; its tail runs on
// into the pause after it, and its turn still ends where the voice does.
struct MeetingVoice {
    std::string voice;
    int pitch = 50;
    int wordsPerMinute = 165;
    double gain = 1.0;
    double weight = 1.0;
    std::vector<std::string> effects;
    Room room;
};

struct MeetingPlan {
    std::vector<MeetingVoice> voices;
    double minSeconds = 60;
    unsigned seed = 1;
    double minPauseSeconds = 0.4;
    double maxPauseSeconds = 0.9;
    // When above 0, each turn of another voice begins this share of the previous turn's length
    // before that turn ends, instead of after a pause: both voices sound together there.
    double overlapShare = 0;
};

// Turns go to the voices at random in proportion to their weights (seeded, no voice twice in a
// row when there are several) until `minSeconds` of audio exist, separated by pauses drawn
// between the plan's bounds (or overlapping, see `overlapShare`).
SyntheticMeeting makeSyntheticMeeting(const MeetingPlan& plan);
// The same with equal voices at the default pitch and rate, and pauses of 0.4 to 0.9 s.
SyntheticMeeting makeSyntheticMeeting(const std::vector<std::string>& voices, double minSeconds,
                                      unsigned seed = 1);

// A room's impulse response at 16 kHz (see Room), the same for the same seed.
std::vector<float> roomResponse(const Room& room, unsigned seed);

// The full linear convolution of `signal` with `response` (by FFT).
std::vector<float> convolve(const std::vector<float>& signal, const std::vector<float>& response);

// Several talkers speaking on without a break for `seconds`, at equal levels: the murmur of other
// people in the room, to be mixed under a meeting like noise.
std::vector<float> babble(const std::vector<MeetingVoice>& talkers, double seconds, unsigned seed);

// Noise from sox's generator ("whitenoise", "pinknoise", "brownnoise"), 16 kHz mono, repeatable.
// Empty on failure.
std::vector<float> soxNoise(const std::string& color, double seconds);

// Pink noise (its power falling by 3 dB an octave, from a few hertz up), 16 kHz mono, made by
// filtering white noise; the same for the same seed.
std::vector<float> pinkNoise(double seconds, unsigned seed);

// Mixes noise (looped to the meeting's length) into the meeting so that the pooled power of the
// reference turns stands `snrDb` above the noise's power; returns the SNR measured after mixing.
double addNoise(SyntheticMeeting& meeting, const std::vector<float>& noise, double snrDb);

// Runs 16 kHz mono samples through sox effects (e.g. {"reverb", "50"}), keeping their length;
// false, with the samples untouched, when sox fails.
bool applySoxEffects(std::vector<float>& samples, const std::vector<std::string>& effects);

// Writes 16 kHz mono samples as a 16-bit PCM WAV file.
bool writeWav(const std::string& path, const std::vector<float>& samples, int sampleRateHz = 16000);

// Diarization error rate of hypothesis turns against the reference, scored on 10 ms frames,
// ignoring frames within `collarSeconds` of a reference boundary, with the best one-to-one
// mapping of hypothesis speakers onto reference speakers.
double diarizationErrorRate(const std::vector<ReferenceTurn>& reference,
                            const std::vector<ReferenceTurn>& hypothesis, double collarSeconds = 0.25);

} // namespace vz::test
