/*
 * Checks speaker labels and one error message against the language read from the locale variables.
 * useSystemLanguages clears LANGUAGE, LC_ALL, LC_MESSAGES and LANG, then sets only the ones a case
 * names, so each case starts from a known environment. Cases change the environment between calls
 * in one test, so the label must follow the environment at each call rather than keep the first
 * result. payloadFor is checked as well, to show that timeline turns and RTTM text take their
 * labels from the same rules.
 */
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/SpeakerDiarizer.h"
#include "media/speech/SpeechProcessingError.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Sets the locale variables the system languages are read from, for one case.
void useSystemLanguages(const char* language, const char* lang) {
    // All four are cleared first so that a value left by the shell or an earlier case cannot
    // decide the language.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        unsetenv(name);
    }
    if (language) {
        setenv("LANGUAGE", language, 1);
    }
    if (lang) {
        setenv("LANG", lang, 1);
    }
}

TEST(SpeakerLabel, followsTheSystemLanguagesAtEachCall) {
    struct Case {
        const char* language;
        const char* lang;
        std::optional<int> index;
        std::string expected;
    };
    // A LANGUAGE list whose first entry has no labels falls through to the next, so "de_DE:es_ES"
    // gives Spanish; pt_PT gives English, so only Brazilian Portuguese is matched; letters repeat
    // every 26 indices, so 25 is Z, 26 is A and 27 is B.
    const std::vector<Case> cases = {
        {"pt_BR", nullptr, 1, "Pessoa B"},
        {"pt_BR", nullptr, std::nullopt, "Pessoa desconhecida"},
        {"de_DE:es_ES", nullptr, 0, "Hablante A"},
        {"de_DE:es_ES", nullptr, std::nullopt, "Hablante desconocido"},
        {nullptr, "pt_PT.UTF-8", 2, "Speaker C"},
        {nullptr, "pt_BR.UTF-8", 25, "Pessoa Z"},
        {nullptr, "en_GB.UTF-8", 27, "Speaker B"},
        {nullptr, "en_GB.UTF-8", 26, "Speaker A"},
        {nullptr, nullptr, std::nullopt, "Unknown Speaker"},
    };
    for (const auto& c : cases) {
        useSystemLanguages(c.language, c.lang);
        EXPECT_EQ(LocalSpeechProcessor::label(c.index), c.expected)
            << (c.language ? c.language : "-") << " / " << (c.lang ? c.lang : "-");
    }
}

TEST(SpeakerLabel, negativeIndicesReadAsTheUnknownSpeaker) {
    // Negative indices are not wrapped the way 27 is; both -1 and -27 give the unknown label.
    EXPECT_EQ(LocalSpeechProcessor::label(-1, AppLanguage::english), "Unknown Speaker");
    EXPECT_EQ(LocalSpeechProcessor::label(-27, AppLanguage::spanish), "Hablante desconocido");
}

TEST(SpeakerLabel, timelineTurnsAreLabelledFromTheirSingleSpeaker) {
    useSystemLanguages(nullptr, "en_US.UTF-8");
    // Only an entry with exactly one speaker index gets a letter (27 wraps to B); entries with two
    // indices or none get the unknown label.
    DiarizationOutput result{
        3, {{0, 1, {0}, {}}, {1, 2, {1}, {}}, {2, 3, {27}, {}}, {3, 4, {0, 1}, {}}, {4, 5, {}, {}}}};
    const auto payload = SpeakerDiarizer::payloadFor(result, {}, "F");
    std::vector<std::string> labels;
    for (const auto& t : payload.timeline) {
        labels.push_back(t.speakerLabel);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Speaker A", "Speaker B", "Speaker B", "Unknown Speaker",
                                                "Unknown Speaker"}));
    EXPECT_EQ(payload.speakerCount, 3);
    EXPECT_DOUBLE_EQ(payload.timeline[2].start, 2.0);
    // With no transcription passed in there are no words to attribute, so both the RTTM text and
    // the attributed segments stay empty.
    EXPECT_EQ(payload.rttm, "") << "no transcription, no RTTM lines";
    EXPECT_TRUE(payload.attributedSegments.empty());
}

TEST(SpeakerLabel, payloadRttmJoinsLinesWithoutATrailingNewline) {
    // The words at 0.5 s and 2.5 s fall in the turns of speaker 0 and speaker 1, giving A and B;
    // each RTTM duration is end minus start, 1.0 - 0.5 = 0.500, and the word's leading space is
    // trimmed.
    DiarizationOutput result{2, {{0, 2, {0}, {}}, {2, 4, {1}, {}}}};
    TranscriptionSegment recognised{0, 4, " a b",
                                    std::vector<WordTiming>{{" a", 0.5f, 1.0f, 1}, {" b", 2.5f, 3.0f, 1}}};
    const auto payload = SpeakerDiarizer::payloadFor(result, {{"en", {recognised}}}, "ID");
    EXPECT_EQ(payload.rttm,
              "SPEAKER ID 1 0.500 0.500 a <NA> A <NA> <NA>\nSPEAKER ID 1 2.500 0.500 b <NA> B <NA> <NA>");
    ASSERT_EQ(payload.attributedSegments.size(), 1u);
    EXPECT_EQ(payload.attributedSegments[0].size(), 2u);
}

TEST(SpeechProcessingError, describesItselfInTheSystemLanguage) {
    // A French locale has no text of its own and gets English.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"en_US.UTF-8", "The speech recognizer produced an empty transcript."},
        {"pt_BR.UTF-8", "O reconhecedor de fala produziu uma transcrição vazia."},
        {"es_MX.UTF-8", "El reconocedor de voz produjo una transcripción vacía."},
        {"fr_FR.UTF-8", "The speech recognizer produced an empty transcript."},
    };
    for (const auto& [lang, text] : cases) {
        useSystemLanguages(nullptr, lang);
        EXPECT_EQ(SpeechProcessingError::emptyTranscript().description(), text) << lang;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
