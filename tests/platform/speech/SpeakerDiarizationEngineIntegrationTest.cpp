#include "platform/speech/SpeakerDiarizationEngine.h"

#include "support/SyntheticMeeting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::MeetingPlan;
using test::MeetingVoice;
using test::ReferenceTurn;

std::vector<ReferenceTurn> hypothesisTurns(const DiarizationOutput& output) {
    std::vector<ReferenceTurn> turns;
    for (const auto& segment : output.segments) {
        turns.push_back(
            {segment.start, segment.end, segment.speakers.empty() ? -1 : segment.speakers.front()});
    }
    return turns;
}

struct MeetingCase {
    const char* name;
    MeetingPlan plan;
    const char* noise; // sox noise colour, or empty for clean audio
    double snrDb;
    double maxErrorRate;
    const char* reverb = ""; // sox reverberance of the room, none when empty
    double babbleSnrDb = 0;  // other people talking on under the meeting at this level; 0: none
    double hissSnrDb = 0;    // pink noise of the meeting's own over the whole of it at this level; 0: none
};

// Keeps test listings readable.
void PrintTo(const MeetingCase& c, std::ostream* out) {
    *out << c.name;
}

MeetingPlan plan(std::vector<MeetingVoice> voices, double seconds, unsigned seed,
                 double maxPauseSeconds = 0.9) {
    MeetingPlan p;
    p.voices = std::move(voices);
    p.minSeconds = seconds;
    p.seed = seed;
    if (maxPauseSeconds < 0.4) {
        p.minPauseSeconds = 0.0;
    }
    p.maxPauseSeconds = maxPauseSeconds;
    return p;
}

MeetingPlan overlapping(MeetingPlan p, double share) {
    p.overlapShare = share;
    return p;
}

// Every talker heard through the room: more of each voice reaches the microphone from the walls
// than straight from the mouth.
MeetingPlan inRoom(MeetingPlan p, double rt60Seconds, double directToReverberantDb) {
    for (auto& voice : p.voices) {
        voice.room = {rt60Seconds, directToReverberantDb};
    }
    return p;
}

MeetingPlan farFirst(MeetingPlan p) {
    p.voices.front().gain = 0.25;
    p.voices.front().room.directToReverberantDb -= 12;
    return p;
}

MeetingVoice atGain(MeetingVoice voice, double gain) {
    voice.gain = gain;
    return voice;
}

const MeetingVoice kMale{.voice = "en-us"};
const MeetingVoice kFemale{.voice = "en+f3"};
const MeetingVoice kOtherMale{.voice = "en-gb-x-rp+m7"};
const MeetingVoice kHighFemale{.voice = "en+f5", .pitch = 75};
const MeetingVoice kLowMale{.voice = "en+m3", .pitch = 20};
const MeetingVoice kKlatt{.voice = "en+klatt"};
const MeetingVoice kRaisedFemale{.voice = "en+f4", .effects = {"pitch", "150"}};
const MeetingVoice kDeepMale{.voice = "en-us+m6", .effects = {"pitch", "-250"}};

class DiarizerQuality : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(DiarizerQuality, findsEveryVoiceWithLowErrorRate) {
    const auto& c = GetParam();
    auto meeting = test::makeSyntheticMeeting(c.plan);
    ASSERT_FALSE(meeting.samples.empty()) << "espeak-ng produced no audio";
    if (*c.reverb) {
        ASSERT_TRUE(test::applySoxEffects(meeting.samples, {"reverb", c.reverb})) << "sox failed";
    }
    double snr = 0;
    if (c.babbleSnrDb > 0) {
        // Five talkers who are not in the meeting.
        const auto murmur = test::babble({{.voice = "en-gb-scotland+m1"},
                                          {.voice = "en+m2"},
                                          {.voice = "en+f1", .pitch = 60, .wordsPerMinute = 140},
                                          {.voice = "en-029+m5", .effects = {"tempo", "1.15"}},
                                          {.voice = "en+f2", .wordsPerMinute = 220}},
                                         meeting.durationSeconds() + 1, c.plan.seed);
        ASSERT_FALSE(murmur.empty()) << "espeak-ng produced no babble";
        EXPECT_NEAR(test::addNoise(meeting, murmur, c.babbleSnrDb), c.babbleSnrDb, 0.1);
    }
    if (*c.noise) {
        const auto noise = test::soxNoise(c.noise, 30);
        ASSERT_FALSE(noise.empty()) << "sox produced no noise";
        snr = test::addNoise(meeting, noise, c.snrDb);
        EXPECT_NEAR(snr, c.snrDb, 0.1);
    }
    if (c.hissSnrDb > 0) {
        EXPECT_NEAR(
            test::addNoise(meeting, test::pinkNoise(meeting.durationSeconds(), c.plan.seed), c.hissSnrDb),
            c.hissSnrDb, 0.1);
    }
    std::map<int, double> speech;
    double total = 0;
    for (const auto& turn : meeting.turns) {
        speech[turn.speaker] += turn.end - turn.start;
        total += turn.end - turn.start;
    }
    auto engine = SpeakerDiarizationEngine::make({}, {});
    auto output = engine->diarize(meeting.samples);
    ASSERT_TRUE(output.has_value());
    const double der = test::diarizationErrorRate(meeting.turns, hypothesisTurns(*output), 0.25);
    std::printf("%s: %.0f s, %zu turns, smallest voice %.1f%% of the speech, %d speakers found, DER %.4f\n",
                c.name, meeting.durationSeconds(), meeting.turns.size(),
                100 *
                    std::min_element(speech.begin(), speech.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; })
                        ->second /
                    total,
                output->speakerCount, der);
    EXPECT_EQ(output->speakerCount, static_cast<int>(c.plan.voices.size()));
    EXPECT_LE(der, c.maxErrorRate);
}

INSTANTIATE_TEST_SUITE_P(
    SyntheticMeetings, DiarizerQuality,
    ::testing::Values(
        MeetingCase{"oneVoice", plan({kMale}, 60, 3), "", 0, 0.02},
        MeetingCase{"oneFemaleVoice", plan({kFemale}, 60, 4), "", 0, 0.02},
        MeetingCase{"twoVoices", plan({kMale, kFemale}, 90, 5), "", 0, 0.02},
        // Too few pieces to measure the recording's spread by.
        MeetingCase{"shortClipOfTwoVoices", plan({kMale, kFemale}, 12, 21), "", 0, 0.02},
        // Same pitch range: only the spectral envelope tells these two apart.
        MeetingCase{"twoVoicesOfSimilarPitch", plan({kMale, kOtherMale}, 120, 15), "", 0, 0.02},
        // Two female voices a semitone and a half apart, close in timbre: they differ along a few
        // directions in which each voice itself hardly moves.
        MeetingCase{"twoFemaleVoicesCloseInTimbre", plan({kFemale, kRaisedFemale}, 120, 813), "", 0, 0.02},
        // Two male voices a few semitones apart, whose timbres differ along only a few directions.
        MeetingCase{"twoMaleVoicesCloseInTimbreAndPitch", plan({kMale, kLowMale}, 120, 804), "", 0, 0.02},
        MeetingCase{"threeVoices", plan({kMale, kFemale, kOtherMale}, 120, 6), "", 0, 0.02},
        // Steady room noise mixed at a measured level under the pooled speech.
        MeetingCase{"twoVoicesInPinkNoiseAt20Db", plan({kMale, kFemale}, 120, 21), "pinknoise", 20, 0.10},
        MeetingCase{"threeVoicesInPinkNoiseAt20Db", plan({kMale, kFemale, kOtherMale}, 150, 22), "pinknoise",
                    20, 0.10},
        MeetingCase{"twoVoicesInPinkNoiseAt10Db", plan({kMale, kFemale}, 120, 24), "pinknoise", 10, 0.25},
        // Two low male voices a semitone apart, told apart only by their timbre under the noise.
        MeetingCase{"twoLowMaleVoicesASemitoneApartAt10Db", plan({kLowMale, kDeepMale}, 120, 2612),
                    "pinknoise", 10, 0.25},
        // Loud steady hiss over the whole meeting fills every band a sound leaves quiet, so that
        // one voice's pieces differ by the words they hold: each voice still stays one speaker.
        MeetingCase{"threeVoicesUnderLoudHissEachStaysOne",
                    plan({kOtherMale, kRaisedFemale, kMale}, 180, 1002), "", 0, 0.10, "", 0, 10},
        MeetingCase{"fourVoicesUnderLoudHissEachStaysOne",
                    plan({kFemale, kLowMale, kDeepMale, kOtherMale}, 180, 511009), "", 0, 0.10, "", 0, 10},
        // The talker who speaks most, with a third more pieces than the next, stays one speaker: under
        // the hiss, how much each piece's sounds move about follows its words, not the voice.
        MeetingCase{"threeVoicesUnderLoudHissTheOneWhoTalksMostStaysOne",
                    plan({kMale, kHighFemale, kKlatt}, 180, 311008), "", 0, 0.10, "", 0, 10},
        MeetingCase{"twoVoicesUnderHissOnlyFiveDbUnderTheSpeechEachStaysOne",
                    plan({kHighFemale, kKlatt}, 180, 1027), "", 0, 0.10, "", 0, 5},
        MeetingCase{"twoShiftedVoicesInBrownNoiseAt10Db",
                    plan({{.voice = "en-us", .pitch = 45, .wordsPerMinute = 155},
                          {.voice = "en+f4", .pitch = 55, .wordsPerMinute = 170}},
                         120, 25),
                    "brownnoise", 10, 0.25},
        // A voice with about 3% of the speech is a speaker of its own, not folded into another.
        MeetingCase{"quietThirdVoice",
                    plan({kMale, kFemale, {.voice = "en-gb-x-rp+m7", .weight = 0.025}}, 300, 26), "", 0,
                    0.10},
        // About 5% of the speech from a voice close in timbre to the two others but not in pitch.
        MeetingCase{"littleSpeechFromAVoiceOfAnotherPitch",
                    plan({kLowMale, kDeepMale, {.voice = "en-gb-x-rp+m7", .weight = 0.08}}, 300, 500), "", 0,
                    0.10},
        // A reverberant room moves one voice's timbre about: still two speakers.
        MeetingCase{"twoVoicesInAReverberantRoom", plan({kKlatt, kFemale}, 150, 702), "", 0, 0.25, "80"},
        // Each talker's words die away over the next ones, and more of each voice comes from the
        // walls than from the talker: still four speakers, labelled about as long as they talk.
        MeetingCase{"fourVoicesInARoomWithMoreEchoThanDirectSound",
                    inRoom(plan({kRaisedFemale, kMale, kHighFemale, kKlatt}, 150, 909), 0.8, -3), "", 0,
                    0.12},
        // Two male voices close in timbre and pitch, each smeared by the room: the halves of their
        // pieces sort them apart less well one way than the other.
        MeetingCase{"threeVoicesInARoomTwoOfThemCloseMaleVoices",
                    inRoom(plan({kKlatt, kFemale, kLowMale}, 150, 902), 0.4, -3), "", 0, 0.10},
        // Two male voices whose average sound is alike in a room with more echo than direct sound:
        // how each goes from one sound to the next still tells them apart.
        MeetingCase{"fourVoicesInAnEchoingRoomTwoOfThemCloseMaleVoices",
                    inRoom(plan({kRaisedFemale, kMale, kHighFemale, kKlatt}, 150, 10909), 0.8, -3), "", 0,
                    0.10},
        // The first talker sits far off: 12 dB quieter, and with 12 dB less of the direct sound.
        MeetingCase{"threeVoicesInARoomOneFarOff",
                    farFirst(inRoom(plan({kKlatt, kFemale, kLowMale}, 150, 926), 0.8, -6)), "", 0, 0.12},
        MeetingCase{"fourVoicesInARoomOneFarOffTwoOfThemCloseMaleVoices",
                    farFirst(inRoom(plan({kHighFemale, kKlatt, kFemale, kLowMale}, 150, 10923), 0.4, -3)), "",
                    0, 0.10},
        // Two close voices in a room with more echo than direct sound, joined at first, and too alike
        // for their pieces' halves to sort: their cluster holds far more pieces than any other, and
        // whole pieces divide it.
        MeetingCase{"fourVoicesInAnEchoingRoomTwoCloseMaleVoicesJoinedAtFirst",
                    inRoom(plan({kMale, kHighFemale, kKlatt, kFemale}, 150, 60912), 0.8, -6), "", 0, 0.10},
        MeetingCase{"threeVoicesInAnEchoingRoomTheFarOneCloseToAnother",
                    farFirst(inRoom(plan({kKlatt, kFemale, kLowMale}, 150, 50926), 0.8, -6)), "", 0, 0.12},
        MeetingCase{
            "fourVoicesInAnEchoingRoomOneFarOffTwoOfThemCloseMaleVoices",
            farFirst(inRoom(plan({kDeepMale, kOtherMale, kRaisedFemale, kMale}, 150, 90927), 0.8, -6)), "", 0,
            0.10},
        // A far voice joined to a close male voice: each piece left out of the line the others draw,
        // their pieces sort apart both ways, though not by much the weaker way.
        MeetingCase{"threeVoicesInAnEchoingRoomTheFarOneJoinedToACloseMaleVoice",
                    farFirst(inRoom(plan({kKlatt, kFemale, kLowMale}, 150, 170926), 0.8, -6)), "", 0, 0.12},
        MeetingCase{
            "fourVoicesInAnEchoingRoomOneFarOffJoinedToAnotherMaleVoice",
            farFirst(inRoom(plan({kDeepMale, kOtherMale, kRaisedFemale, kMale}, 150, 70927), 0.8, -6)), "", 0,
            0.10},
        // Two voices a room has joined, whose cluster is only a third or so larger than the largest
        // other one.
        MeetingCase{"fourVoicesInAnEchoingRoomTwoJoinedIntoAClusterNotMuchLargerThanTheNext",
                    inRoom(plan({kRaisedFemale, kMale, kHighFemale, kKlatt}, 150, 70909), 0.8, -3), "", 0,
                    0.10},
        MeetingCase{"fourVoicesInAnEchoingRoomWithLessDirectSoundTwoJoinedIntoAClusterNotMuchLarger",
                    inRoom(plan({kMale, kHighFemale, kKlatt, kFemale}, 150, 270912), 0.8, -6), "", 0, 0.10},
        // Five other people talking on under the meeting: frames where they are as loud as the
        // talker describe every talker alike.
        MeetingCase{"threeVoicesOverBabbleAt20Db", plan({kKlatt, kFemale, kLowMale}, 150, 942), "", 0, 0.10,
                    "", 20},
        // Between turns the murmur goes on: it is labelled as nobody.
        MeetingCase{"fourVoicesOverBabbleAt20DbLabelledOnlyWhileTheyTalk",
                    plan({kOtherMale, kRaisedFemale, kMale, kHighFemale}, 150, 946), "", 0, 0.06, "", 20},
        MeetingCase{"fourVoicesOverBabbleAt15Db", plan({kKlatt, kFemale, kLowMale, kDeepMale}, 150, 966), "",
                    0, 0.15, "", 15},
        // Turns that follow each other with gaps of 0 to 0.15 s.
        MeetingCase{"quickTurnsOfThreeVoices", plan({kMale, kFemale, kOtherMale}, 120, 27, 0.15), "", 0,
                    0.10},
        MeetingCase{"quickTurnsOfTwoVoices", plan({kMale, kFemale}, 90, 28, 0.15), "", 0, 0.10},
        // One talker in noise for three minutes stays one speaker.
        MeetingCase{"oneVoiceInPinkNoiseAt15Db", plan({kMale}, 180, 29), "pinknoise", 15, 0.02},
        MeetingCase{"oneShiftedVoiceInPinkNoiseAt15Db", plan({{.voice = "en+f3", .pitch = 60}}, 180, 30),
                    "pinknoise", 15, 0.02},
        // One talker, whatever the voice, rate or pitch, stays one speaker: short stretches
        // between change points and a voice's odd moments make no second one.
        MeetingCase{"oneSlowVoice", plan({{.voice = "en-us", .wordsPerMinute = 120}}, 60, 106), "", 0, 0.02},
        MeetingCase{"oneFastHighVoice", plan({{.voice = "en+f2", .wordsPerMinute = 220}}, 120, 107), "", 0,
                    0.02},
        MeetingCase{"oneVoiceOfAnotherAccent", plan({{.voice = "en-gb-scotland+m1"}}, 180, 108), "", 0, 0.02},
        MeetingCase{"oneVoiceShiftedUpBySox",
                    plan({{.voice = "en-us+m6", .effects = {"pitch", "250"}}}, 120, 114), "", 0, 0.02},
        MeetingCase{"oneVoiceAt35Db",
                    plan({{.voice = "en+f1", .pitch = 60, .wordsPerMinute = 140}}, 120, 111), "pinknoise", 35,
                    0.02},
        MeetingCase{"oneVoiceAt10Db", plan({{.voice = "en+m3", .pitch = 30}}, 60, 103), "pinknoise", 10,
                    0.02},
        MeetingCase{"oneLowVoiceAt10Db", plan({{.voice = "en+m2"}}, 60, 5112), "pinknoise", 10, 0.02},
        MeetingCase{"oneSlowHighVoiceAt10Db",
                    plan({{.voice = "en+f1", .pitch = 60, .wordsPerMinute = 140}}, 180, 8111), "pinknoise",
                    10, 0.02},
        // Short meetings, like the last chunk of a long recording: every voice has only a few
        // pieces, and still each is found.
        MeetingCase{"twoVoicesIn45Seconds", plan({kHighFemale, kKlatt}, 45, 201), "", 0, 0.10},
        MeetingCase{"threeVoicesIn45Seconds", plan({kMale, kHighFemale, kKlatt}, 45, 203), "", 0, 0.10},
        MeetingCase{"threeVoicesIn60Seconds", plan({kFemale, kLowMale, kDeepMale}, 60, 209), "", 0, 0.10},
        MeetingCase{"fourVoicesIn60Seconds", plan({kHighFemale, kKlatt, kFemale, kLowMale}, 60, 211), "", 0,
                    0.10},
        // A voice with a few seconds in all is still one of four.
        MeetingCase{"fourVoicesIn45SecondsOneWithAFewSeconds",
                    plan({kRaisedFemale, kMale, kHighFemale, kKlatt}, 45, 3205), "", 0, 0.10},
        MeetingCase{"fourVoicesIn60SecondsOneWithAFewSeconds",
                    plan({kLowMale, kDeepMale, kOtherMale, kRaisedFemale}, 60, 3212), "", 0, 0.10},
        // Two male voices alike in average sound, with about ten seconds each.
        MeetingCase{"fourVoicesIn45SecondsTwoOfThemCloseMaleVoices",
                    plan({kRaisedFemale, kMale, kHighFemale, kKlatt}, 45, 10205), "", 0, 0.10},
        MeetingCase{"fourVoicesIn90Seconds", plan({kFemale, kLowMale, kDeepMale, kOtherMale}, 90, 217), "", 0,
                    0.10},
        // Voices 12 dB apart in level, and quick turns with the loud one.
        MeetingCase{"threeVoicesOneTwelveDbQuieter",
                    plan({atGain(kLowMale, 0.25), kDeepMale, kOtherMale}, 180, 305), "", 0, 0.02},
        MeetingCase{"twoVoicesOneTwelveDbLouderInQuickTurns",
                    plan({atGain(kHighFemale, 0.25), kKlatt}, 120, 303, 0.15), "", 0, 0.02},
        // A third of each turn spoken over the one before: still two speakers.
        MeetingCase{"twoVoicesOverlappingByThirtyPercent", overlapping(plan({kMale, kFemale}, 90, 400), 0.3),
                    "", 0, 0.25}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
