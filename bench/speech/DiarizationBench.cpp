// Diarization benchmarks. Prints one BENCH line per figure:
//  1. real-time factor on a 10-minute three-voice meeting with pink noise at 20 dB SNR;
//  2. that meeting's diarization error rate (0.25 s collar);
//  3. re-labelling a 2-hour four-voice recording as after a stop: the whole diarization of its
//     samples, in seconds (beside the diarizer as it was before its last change, run in turn with
//     it), the memory it needs beyond the samples it is given, and its error rate (met only with
//     all four speakers found);
//  4. the share of clean single-voice recordings (many voices, rates and pitch shifts, 1-3 min)
//     found as exactly one speaker;
//  5. the share of short meetings (45, 60 and 90 s of 2, 3 or 4 voices) found with the right count.
// With --quality [NAME[,NAME...]] it runs only the sweeps (those whose title holds a NAME), with more
// conditions (level gaps, overlap, a voice that speaks little, every pair of meeting talkers at
// equal shares, noise, reverberation, rooms, a far talker, other people talking under the
// meeting, loud pink noise, hour-long meetings), printing every run. Each meeting goes through the
// diarizer as it was before its last change ("before") and as it is ("after"), on the meetings its
// numbers were chosen on ("tuned") and on other meetings of the same plans never looked at while
// choosing them ("held-out"); a table of both sets, before and after, ends the run. A run with the
// wrong count also prints how many seconds of each talker went to each speaker found. --seeds tuned
// or --seeds held-out runs one set only; --seed-offset N makes yet other meetings of the same plans.
#include "platform/speech/SpeakerDiarizationEngine.h"

#include "support/SyntheticMeeting.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

unsigned gSeedOffset = 0; // added to every sweep meeting's seed
// Held-out meetings: the same plans with seeds this far from the tuned ones.
constexpr unsigned kHeldOutOffset = 10000;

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

struct SweepCase {
    std::string name;
    vz::test::MeetingPlan plan;
    std::string noise; // sox colour, or empty
    double snrDb = 0;
    std::vector<std::string> room; // sox effects on the whole meeting, e.g. reverb
    double babbleSnrDb = 0;        // other people talking under the meeting at this level; 0: none
    double pinkSnrDb = 0;          // pink noise of the meeting's own seed at this level; 0: none
};

struct SweepRun {
    int expected = 0;
    int found = 0;
    double der = 0;
};

std::string voiceName(const vz::test::MeetingVoice& v);

// Five talkers who are never in a meeting, for the murmur of other people in the room.
const std::vector<vz::test::MeetingVoice> kBabblePool = {
    {.voice = "en-gb-scotland+m1"},
    {.voice = "en+m2"},
    {.voice = "en+f1", .pitch = 60, .wordsPerMinute = 140},
    {.voice = "en-029+m5", .effects = {"tempo", "1.15"}},
    {.voice = "en+f2", .wordsPerMinute = 220},
};

vz::test::SyntheticMeeting sweepMeeting(const SweepCase& c) {
    auto meeting = meetingOrExit(c.plan);
    if (!c.room.empty() && !vz::test::applySoxEffects(meeting.samples, c.room)) {
        std::fprintf(stderr, "sox failed on %s\n", c.name.c_str());
        std::exit(1);
    }
    if (!c.noise.empty()) {
        vz::test::addNoise(meeting, vz::test::soxNoise(c.noise, 60), c.snrDb);
    }
    if (c.pinkSnrDb > 0) {
        vz::test::addNoise(meeting, vz::test::pinkNoise(meeting.durationSeconds(), c.plan.seed), c.pinkSnrDb);
    }
    if (c.babbleSnrDb > 0) {
        const auto murmur = vz::test::babble(kBabblePool, meeting.durationSeconds() + 1, c.plan.seed);
        if (murmur.empty()) {
            std::fprintf(stderr, "espeak-ng produced no babble\n");
            std::exit(1);
        }
        vz::test::addNoise(meeting, murmur, c.babbleSnrDb);
    }
    return meeting;
}

SweepRun runCase(const vz::SpeakerDiarizationEngine& engine, const SweepCase& c,
                 const vz::test::SyntheticMeeting& meeting, const char* label) {
    const auto output = *engine.diarize(meeting.samples);
    SweepRun run{static_cast<int>(c.plan.voices.size()), output.speakerCount,
                 vz::test::diarizationErrorRate(meeting.turns, hypothesisOf(output), 0.25)};
    // Turns go to the voices at random: the share a voice ends up with may stray from its weight.
    std::vector<double> speech(c.plan.voices.size(), 0.0);
    double total = 0;
    for (const auto& turn : meeting.turns) {
        speech[static_cast<std::size_t>(turn.speaker)] += turn.end - turn.start;
        total += turn.end - turn.start;
    }
    const double smallest = total > 0 ? *std::min_element(speech.begin(), speech.end()) / total : 0;
    std::printf("  %-6s %-50s %6.1f s  smallest voice %4.1f%%  %d of %d speakers  DER %.4f%s\n", label,
                c.name.c_str(), meeting.durationSeconds(), 100 * smallest, run.found, run.expected, run.der,
                run.found == run.expected ? "" : "  <- wrong count");
    if (run.found != run.expected) {
        const auto found = hypothesisOf(output);
        for (std::size_t voice = 0; voice < c.plan.voices.size(); ++voice) {
            std::vector<double> seconds(static_cast<std::size_t>(std::max(run.found, 1)), 0.0);
            for (const auto& turn : meeting.turns) {
                for (const auto& segment : found) {
                    const double both = std::min(turn.end, segment.end) - std::max(turn.start, segment.start);
                    if (turn.speaker == int(voice) && segment.speaker >= 0 && both > 0) {
                        seconds[static_cast<std::size_t>(segment.speaker)] += both;
                    }
                }
            }
            std::printf("      %-30s", voiceName(c.plan.voices[voice]).c_str());
            for (const double s : seconds) {
                std::printf(" %6.1f", s);
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
    return run;
}

// Runs a set of cases and prints its share right and its worst DER; returns the share right.
double runSweep(const vz::SpeakerDiarizationEngine& engine, const char* title,
                const std::vector<SweepCase>& cases) {
    std::printf("%s (%zu runs):\n", title, cases.size());
    int right = 0;
    double worst = 0;
    for (const auto& c : cases) {
        const auto run = runCase(engine, c, sweepMeeting(c), "");
        right += run.found == run.expected ? 1 : 0;
        worst = std::max(worst, run.der);
    }
    const double share = cases.empty() ? 0 : double(right) / double(cases.size());
    std::printf("%s: right count in %d of %zu, worst DER %.4f\n", title, right, cases.size(), worst);
    return share;
}

// One sweep's outcome on one seed set, before and after.
struct SweepOutcome {
    std::string title;
    std::string seeds;
    std::size_t runs = 0;
    int right[2] = {0, 0};
    int rightWithLowDer[2] = {0, 0}; // right count and DER at most 10 %
    double worstDer[2] = {0, 0};
};

// Runs a set of cases through both engines on the same audio.
SweepOutcome compareSweep(const vz::SpeakerDiarizationEngine& before,
                          const vz::SpeakerDiarizationEngine& after, const char* title, const char* seeds,
                          const std::vector<SweepCase>& cases) {
    std::printf("%s, %s seeds (%zu runs):\n", title, seeds, cases.size());
    SweepOutcome out{title, seeds, cases.size()};
    for (const auto& c : cases) {
        const auto meeting = sweepMeeting(c);
        int side = 0;
        for (const auto& [engine, label] : {std::pair{&before, "before"}, std::pair{&after, "after"}}) {
            const auto run = runCase(*engine, c, meeting, label);
            out.right[side] += run.found == run.expected ? 1 : 0;
            out.rightWithLowDer[side] += run.found == run.expected && run.der <= 0.10 ? 1 : 0;
            out.worstDer[side] = std::max(out.worstDer[side], run.der);
            ++side;
        }
    }
    std::printf("%s, %s seeds: right count in %d -> %d of %zu, worst DER %.4f -> %.4f\n", title, seeds,
                out.right[0], out.right[1], cases.size(), out.worstDer[0], out.worstDer[1]);
    return out;
}

using vz::test::MeetingVoice;

// Voices of different pitch, rate and timbre: espeak-ng variants, its own pitch and rate, and
// sox pitch and tempo shifts.
const std::vector<MeetingVoice> kVoicePool = {
    {.voice = "en-us"},
    {.voice = "en+f3"},
    {.voice = "en-gb-x-rp+m7"},
    {.voice = "en+m3", .pitch = 30},
    {.voice = "en+f5", .pitch = 75},
    {.voice = "en+klatt"},
    {.voice = "en-us", .wordsPerMinute = 120},
    {.voice = "en+f2", .wordsPerMinute = 220},
    {.voice = "en-gb-scotland+m1"},
    {.voice = "en+f4", .effects = {"pitch", "-200"}},
    {.voice = "en-029+m5", .effects = {"tempo", "1.15"}},
    {.voice = "en+f1", .pitch = 60, .wordsPerMinute = 140},
    {.voice = "en+m2"},
    {.voice = "en+klatt3"},
    {.voice = "en-us+m6", .effects = {"pitch", "250"}},
    {.voice = "en+f3", .effects = {"tempo", "0.85"}},
};

vz::test::MeetingPlan planOf(std::vector<MeetingVoice> voices, double seconds, unsigned seed) {
    vz::test::MeetingPlan plan;
    plan.voices = std::move(voices);
    plan.minSeconds = seconds;
    plan.seed = seed + gSeedOffset;
    return plan;
}

std::string voiceName(const MeetingVoice& v) {
    std::string name = v.voice;
    if (v.pitch != 50) {
        name += " p" + std::to_string(v.pitch);
    }
    if (v.wordsPerMinute != 165) {
        name += " s" + std::to_string(v.wordsPerMinute);
    }
    for (const auto& e : v.effects) {
        name += " " + e;
    }
    return name;
}

std::vector<SweepCase> singleVoiceCases(const std::string& noise, double snrDb) {
    std::vector<SweepCase> cases;
    for (std::size_t i = 0; i < kVoicePool.size(); ++i) {
        const double seconds = 60.0 * double(1 + i % 3);
        cases.push_back({voiceName(kVoicePool[i]),
                         planOf({kVoicePool[i]}, seconds, 100 + unsigned(i)),
                         noise,
                         snrDb,
                         {}});
    }
    return cases;
}

// Talkers for meetings: no two of them the same voice at another rate or nearly the same variant.
const std::vector<MeetingVoice> kMeetingPool = {
    {.voice = "en-us"},
    {.voice = "en+f3"},
    {.voice = "en-gb-x-rp+m7"},
    {.voice = "en+f5", .pitch = 75},
    {.voice = "en+m3", .pitch = 20},
    {.voice = "en+f4", .effects = {"pitch", "150"}},
    {.voice = "en+klatt"},
    {.voice = "en-us+m6", .effects = {"pitch", "-250"}},
};

// Several talkers from the meeting pool, a different set for each offset.
std::vector<MeetingVoice> voicesFrom(std::size_t count, std::size_t offset) {
    std::vector<MeetingVoice> voices;
    for (std::size_t k = 0; k < count; ++k) {
        voices.push_back(kMeetingPool[(offset + k * 3) % kMeetingPool.size()]);
    }
    return voices;
}

std::vector<SweepCase> shortMeetingCases() {
    std::vector<SweepCase> cases;
    unsigned seed = 200;
    for (const double seconds : {45.0, 60.0, 90.0}) {
        for (const std::size_t count : {2u, 3u, 4u}) {
            for (int repeat = 0; repeat < 2; ++repeat) {
                ++seed;
                cases.push_back({std::to_string(count) + " voices, " + std::to_string(int(seconds)) +
                                     " s, seed " + std::to_string(seed),
                                 planOf(voicesFrom(count, seed), seconds, seed),
                                 "",
                                 0,
                                 {}});
            }
        }
    }
    return cases;
}

using Sweeps = std::vector<std::pair<std::string, std::vector<SweepCase>>>;

// Every quality sweep's cases, with seeds offset by gSeedOffset.
Sweeps allSweeps() {
    Sweeps sweeps;
    auto runSweep = [&](const char* title, std::vector<SweepCase> cases) {
        sweeps.emplace_back(title, std::move(cases));
    };
    runSweep("one clean voice", singleVoiceCases("", 0));
    runSweep("one voice at 35 dB", singleVoiceCases("pinknoise", 35));
    runSweep("one voice at 15 dB", singleVoiceCases("brownnoise", 15));
    runSweep("one voice at 10 dB", singleVoiceCases("pinknoise", 10));
    runSweep("short meetings", shortMeetingCases());
    std::vector<SweepCase> clean;
    unsigned seed = 300;
    for (const std::size_t count : {2u, 3u, 4u}) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            ++seed;
            auto plan = planOf(voicesFrom(count, seed), 180.0 + 90.0 * repeat, seed);
            std::string name = std::to_string(count) + " voices";
            if (repeat == 1) {
                plan.voices.front().gain = 0.25; // 12 dB under the others
                name += ", one 12 dB quieter";
            }
            if (repeat == 2) {
                for (auto& v : plan.voices) {
                    v.gain = 0.25;
                }
                plan.voices.back().gain = 1.0; // 12 dB over the others
                plan.minPauseSeconds = 0;
                plan.maxPauseSeconds = 0.15;
                name += ", one 12 dB louder, quick turns";
            }
            clean.push_back({name + ", seed " + std::to_string(seed), plan, "", 0, {}});
        }
    }
    runSweep("clean meetings", clean);
    std::vector<SweepCase> overlap;
    for (unsigned s = 0; s < 3; ++s) {
        auto plan = planOf(voicesFrom(2, 400 + s), 120, 400 + s);
        plan.overlapShare = 0.3;
        overlap.push_back({"2 voices, 30% overlap, seed " + std::to_string(400 + s), plan, "", 0, {}});
    }
    runSweep("overlap", overlap);
    std::vector<SweepCase> small;
    for (unsigned s = 0; s < 12; ++s) {
        auto voices = voicesFrom(2 + s % 3, 500 + s);
        auto quiet = kMeetingPool[(500 + s + voices.size() * 3) % kMeetingPool.size()];
        quiet.weight = 0.04 * double(voices.size());
        voices.push_back(quiet);
        small.push_back({std::to_string(voices.size()) + " voices, one with little speech, seed " +
                             std::to_string(500 + s),
                         planOf(voices, 300, 500 + s),
                         "",
                         0,
                         {}});
    }
    runSweep("a voice with little speech", small);
    // Every two talkers of the meeting pool at equal shares: a voice with little speech is kept
    // apart only from voices the diarizer tells apart at all, and the meetings above never put
    // some of these pairs together.
    std::vector<SweepCase> pairs;
    for (std::size_t a = 0; a < kMeetingPool.size(); ++a) {
        for (std::size_t b = a + 1; b < kMeetingPool.size(); ++b) {
            const auto seed = 800 + unsigned(a * kMeetingPool.size() + b);
            pairs.push_back({voiceName(kMeetingPool[a]) + " and " + voiceName(kMeetingPool[b]),
                             planOf({kMeetingPool[a], kMeetingPool[b]}, 120, seed),
                             "",
                             0,
                             {}});
        }
    }
    runSweep("pairs of talkers", pairs);
    std::vector<SweepCase> noisy;
    for (unsigned s = 0; s < 6; ++s) {
        const std::size_t count = 2 + s % 3;
        noisy.push_back({std::to_string(count) + " voices at 20 dB, seed " + std::to_string(600 + s),
                         planOf(voicesFrom(count, 600 + s), 150, 600 + s),
                         s % 2 ? "brownnoise" : "pinknoise",
                         20,
                         {}});
    }
    for (unsigned s = 0; s < 3; ++s) {
        noisy.push_back({"2 voices at 10 dB, seed " + std::to_string(610 + s),
                         planOf(voicesFrom(2, 610 + s), 120, 610 + s),
                         "pinknoise",
                         10,
                         {}});
    }
    runSweep("noise", noisy);
    std::vector<SweepCase> room;
    for (unsigned s = 0; s < 4; ++s) {
        const std::size_t count = 2 + s % 2;
        room.push_back({std::to_string(count) + " voices in a room, reverb " + (s < 2 ? "40" : "80") +
                            ", seed " + std::to_string(700 + s),
                        planOf(voicesFrom(count, 700 + s), 150, 700 + s),
                        "",
                        0,
                        {"reverb", s < 2 ? "40" : "80"}});
    }
    runSweep("reverberation", room);
    // Rooms from their impulse responses: the direct sound and a decaying tail with more energy
    // than it, as a microphone on a meeting table hears talkers a few metres off.
    const std::vector<vz::test::Room> rooms = {{0.4, -3}, {0.4, -6}, {0.8, -3}, {0.8, -6}};
    auto roomName = [](const vz::test::Room& r) {
        char text[48];
        std::snprintf(text, sizeof text, "RT60 %.1f s, DRR %+.0f dB", r.rt60Seconds, r.directToReverberantDb);
        return std::string(text);
    };
    std::vector<SweepCase> roomed;
    seed = 900;
    for (const auto& r : rooms) {
        for (const std::size_t count : {2u, 3u, 4u}) {
            ++seed;
            auto plan = planOf(voicesFrom(count, seed), 150, seed);
            for (auto& v : plan.voices) {
                v.room = r;
            }
            roomed.push_back(
                {std::to_string(count) + " voices, " + roomName(r) + ", seed " + std::to_string(seed),
                 plan,
                 "",
                 0,
                 {}});
        }
    }
    runSweep("rooms", roomed);
    // One talker far from the microphone: 12 dB quieter and 12 dB less direct sound.
    std::vector<SweepCase> far;
    seed = 920;
    for (const auto& r : {rooms[0], rooms[3]}) {
        for (int repeat = 0; repeat < 4; ++repeat) {
            ++seed;
            const std::size_t count = 2 + std::size_t(repeat) % 3;
            auto plan = planOf(voicesFrom(count, seed), 150, seed);
            for (auto& v : plan.voices) {
                v.room = r;
            }
            plan.voices.front().gain = 0.25;
            plan.voices.front().room.directToReverberantDb -= 12;
            far.push_back({std::to_string(count) + " voices, one far, " + roomName(r) + ", seed " +
                               std::to_string(seed),
                           plan,
                           "",
                           0,
                           {}});
        }
    }
    runSweep("far talker", far);
    // Five other people talking on without a break under the meeting.
    for (const double level : {20.0, 15.0}) {
        std::vector<SweepCase> murmured;
        seed = level > 17 ? 940 : 960;
        for (int repeat = 0; repeat < 6; ++repeat) {
            ++seed;
            const std::size_t count = 2 + std::size_t(repeat) % 3;
            murmured.push_back({std::to_string(count) + " voices over babble at " +
                                    std::to_string(int(level)) + " dB, seed " + std::to_string(seed),
                                planOf(voicesFrom(count, seed), 150, seed),
                                "",
                                0,
                                {},
                                level});
        }
        runSweep(level > 17 ? "babble at 20 dB" : "babble at 15 dB", murmured);
    }
    // Loud steady hiss over the whole meeting, as from a fan, air conditioning or a cheap
    // microphone: pink noise of each meeting's own, not a loop.
    for (const double level : {10.0, 5.0}) {
        std::vector<SweepCase> hissed;
        seed = level > 7 ? 1000 : 1020;
        for (int repeat = 0; repeat < 9; ++repeat) {
            ++seed;
            const std::size_t count = 2 + std::size_t(repeat) % 3;
            hissed.push_back({std::to_string(count) + " voices under pink noise at " +
                                  std::to_string(int(level)) + " dB, seed " + std::to_string(seed),
                              planOf(voicesFrom(count, seed), 180, seed),
                              "",
                              0,
                              {},
                              0,
                              level});
        }
        runSweep(level > 7 ? "pink noise at 10 dB" : "pink noise at 5 dB", hissed);
    }
    std::vector<SweepCase> hour;
    for (unsigned s = 0; s < 2; ++s) {
        hour.push_back({"4 voices, 60 min, seed " + std::to_string(980 + s),
                        planOf(voicesFrom(4, 980 + s), 3600, 980 + s),
                        "",
                        0,
                        {}});
    }
    runSweep("60 minutes", hour);
    return sweeps;
}

// The diarizer as it was before its last change, for the sweeps' before-and-after.
vz::SpeakerDiarizationEngine::Parameters previousParameters() {
    vz::SpeakerDiarizationEngine::Parameters p;
    // Under loud noise an outsized cluster was split by its whole pieces alone.
    p.clusterer.noisyMeansCheckAboveFloorDb = 0;
    return p;
}

void qualitySweeps(const std::string& only, const std::string& seedSets) {
    const auto before = vz::SpeakerDiarizationEngine::make(previousParameters(), {});
    const auto after = vz::SpeakerDiarizationEngine::make({}, {});
    std::vector<SweepOutcome> outcomes;
    // NAME may list several parts of titles, separated by commas.
    auto wanted = [&](const std::string& title) {
        if (only.empty()) {
            return true;
        }
        std::size_t from = 0;
        while (from <= only.size()) {
            const std::size_t comma = std::min(only.find(',', from), only.size());
            if (comma > from && title.find(only.substr(from, comma - from)) != std::string::npos) {
                return true;
            }
            from = comma + 1;
        }
        return false;
    };
    const unsigned offset = gSeedOffset;
    for (const auto& [seeds, shift] : {std::pair{"tuned", 0u}, std::pair{"held-out", kHeldOutOffset}}) {
        if (!seedSets.empty() && seedSets != seeds) {
            continue;
        }
        gSeedOffset = offset + shift;
        for (const auto& [title, cases] : allSweeps()) {
            if (wanted(title)) {
                outcomes.push_back(compareSweep(*before, *after, title.c_str(), seeds, cases));
            }
        }
    }
    gSeedOffset = offset;
    std::printf("\n%-28s %-9s %5s  %-15s %-15s %-17s\n", "sweep", "seeds", "runs", "right count",
                "and DER <= 10%", "worst DER");
    for (const auto& o : outcomes) {
        char right[32], low[32], der[40];
        std::snprintf(right, sizeof right, "%d -> %d", o.right[0], o.right[1]);
        std::snprintf(low, sizeof low, "%d -> %d", o.rightWithLowDer[0], o.rightWithLowDer[1]);
        std::snprintf(der, sizeof der, "%.3f -> %.3f", o.worstDer[0], o.worstDer[1]);
        std::printf("%-28s %-9s %5zu  %-15s %-15s %-17s\n", o.title.c_str(), o.seeds.c_str(), o.runs, right,
                    low, der);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool quality = false;
    std::string only;
    std::string seedSets; // empty: tuned and held-out
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seed-offset" && i + 1 < argc) {
            gSeedOffset = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--seeds" && i + 1 < argc) {
            seedSets = argv[++i];
        } else if (argument == "--quality") {
            quality = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                only = argv[++i];
            }
        } else {
            std::fprintf(stderr, "usage: %s [--quality [NAME]] [--seeds tuned|held-out] [--seed-offset N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (gSeedOffset != 0) {
        std::printf("Sweep meetings' seeds are offset by %u from the seeds their names give.\n", gSeedOffset);
    }
    if (quality) {
        qualitySweeps(only, seedSets);
        return 0;
    }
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
    auto start = Clock::now();
    const auto relabelled = *engine->diarize(recording.samples);
    const double firstRelabelSeconds = seconds(start);
    const double workingMegabytes = statusMegabytes("VmHWM") - residentBefore;
    // One run's time strays with whatever else the machine does: the middle one of three counts.
    // The diarizer as it was before its last change runs in turn with it, under the same load,
    // and both only after the first run, which also pays for the memory it takes first.
    const auto previous = vz::SpeakerDiarizationEngine::make(previousParameters(), {});
    std::vector<double> relabelRuns, previousRuns;
    for (int i = 0; i < 3; ++i) {
        start = Clock::now();
        (void)previous->diarize(recording.samples);
        previousRuns.push_back(seconds(start));
        start = Clock::now();
        (void)engine->diarize(recording.samples);
        relabelRuns.push_back(seconds(start));
    }
    std::sort(relabelRuns.begin(), relabelRuns.end());
    std::sort(previousRuns.begin(), previousRuns.end());
    const double relabelSeconds = relabelRuns[1];
    const double previousRelabelSeconds = previousRuns[1];
    const double longDer = vz::test::diarizationErrorRate(recording.turns, hypothesisOf(relabelled), 0.25);
    std::printf(
        "2-hour recording: %.1f s of audio (%.0f MB of samples), %d of 4 speakers found, DER %.4f, %.3f s, "
        "%.1f MB beyond the samples%s; first run %.3f s, before the last change %.3f s\n",
        recording.durationSeconds(), inputMegabytes, relabelled.speakerCount, longDer, relabelSeconds,
        workingMegabytes, peakReset ? "" : " (peak could not be reset: figure includes earlier peaks)",
        firstRelabelSeconds, previousRelabelSeconds);

    const double singleRight = runSweep(*engine, "one clean voice", singleVoiceCases("", 0));
    const double shortRight = runSweep(*engine, "short meetings", shortMeetingCases());

    benchLine("speech_diarization_noisy_realtime_factor", noisySeconds / noisy.durationSeconds(),
              number(noisy.durationSeconds()), number(noisySeconds / noisy.durationSeconds()), "ratio<=0.01",
              noisySeconds / noisy.durationSeconds() <= 0.01);
    benchLine("speech_diarization_noisy_20db_der", der, "-", "-", "<=0.10", der <= 0.10);
    benchLine("speech_relabel_2h", relabelSeconds, number(previousRelabelSeconds),
              number(relabelSeconds / previousRelabelSeconds), "<=2s", relabelSeconds <= 2.0);
    benchLine("speech_relabel_2h_peak_memory_mb", workingMegabytes, "-", "-", "<=200MB",
              workingMegabytes <= 200.0);
    benchLine("speech_relabel_2h_der", longDer, "-", "-", "<=0.10",
              relabelled.speakerCount == 4 && longDer <= 0.10);
    benchLine("speech_diarization_clean_single_voice_right", singleRight, "-", "-", ">=1.0",
              singleRight >= 1.0);
    benchLine("speech_diarization_short_meeting_right", shortRight, "-", "-", ">=0.9", shortRight >= 0.9);
    return 0;
}
