/*
 * Joins recognised words with diarized turns: attributeWords cuts each recognition result's words
 * into groups at long pauses and gives each group the speakers of the turn it overlaps most, or of
 * a turn close by. rttmLines then walks those groups in order and merges consecutive words of one
 * single speaker into runs, each written as an RTTM SPEAKER line. speakerFor is the only place
 * where the two inputs meet. The run state in rttmLines carries across groups and results, so one
 * speaker's words stay in one line across a pause or a result boundary.
 */
#include "platform/speech/SpeakerAttribution.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace vz {
namespace {

// Strips spaces, tabs and line breaks from both ends; a string made only of them gives an empty
// string, since first is then npos.
std::string trimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\n\r");
    return text.substr(first, last - first + 1);
}

// Fixed three-decimal text for RTTM times, e.g. 1.23456 gives "1.235".
std::string threeDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// The turn overlapping [start, end] the longest; ties go to the earlier turn.
std::vector<int> speakerFor(const DiarizationOutput& diarization, double start, double end) {
    std::map<int, double> overlapBySpeaker;
    const SpeakerSegment* best = nullptr;
    double bestOverlap = 0;
    for (const auto& turn : diarization.segments) {
        const double overlap = std::min<double>(turn.end, end) - std::max<double>(turn.start, start);
        // Strict >: a later turn with an equal overlap does not replace the earlier one, and a
        // turn that only touches or misses the interval (overlap of zero or less) never wins.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &turn;
        }
    }
    if (best == nullptr) {
        // A group so short it lies between turns: take the nearest turn within half a second.
        double nearest = 0.5;
        for (const auto& turn : diarization.segments) {
            // The gap between turn and interval, e.g. a turn ending at 4.8 and a group starting at
            // 5.1 give 0.3, under the 0.5 limit, so that turn is taken.
            const double distance = std::max<double>(turn.start - end, start - turn.end);
            if (distance < nearest) {
                nearest = distance;
                best = &turn;
            }
        }
    }
    // No turn within half a second: the group gets no speakers.
    return best ? best->speakers : std::vector<int>{};
}

} // namespace

std::vector<std::vector<SpeakerSegment>>
SpeakerAttribution::attributeWords(const std::vector<TranscriptionResult>& transcription,
                                   const DiarizationOutput& diarization, double gapThresholdSeconds) {
    std::vector<std::vector<SpeakerSegment>> attributed;
    attributed.reserve(transcription.size());
    for (const auto& result : transcription) {
        std::vector<SpeakerSegment> groups;
        std::vector<WordTiming> current;
        auto flush = [&] {
            if (current.empty()) {
                return;
            }
            SpeakerSegment group;
            group.start = current.front().start;
            group.end = current.back().end;
            group.speakers = speakerFor(diarization, group.start, group.end);
            group.words = std::move(current);
            // The move leaves current valid but unspecified; clear() makes it empty for the next
            // group.
            current.clear();
            groups.push_back(std::move(group));
        };
        // Groups run across the result's segments; a segment without word timings is skipped
        // without closing the group.
        for (const auto& segment : result.segments) {
            if (!segment.words) {
                continue;
            }
            for (const auto& word : *segment.words) {
                // E.g. with a threshold of 0.5, a word starting at 2.6 after one ending at 2.0
                // (pause 0.6) starts a new group; a pause of exactly 0.5 does not.
                if (!current.empty() && word.start - current.back().end > gapThresholdSeconds) {
                    flush();
                }
                current.push_back(word);
            }
        }
        // The last group of each result is closed here, so no group spans two results.
        flush();
        attributed.push_back(std::move(groups));
    }
    return attributed;
}

std::string SpeakerAttribution::rttmSpeakerName(int index) {
    if (index == -1) {
        return "UNKNOWN";
    }
    // E.g. index 27 gives "B".
    return std::string(1, static_cast<char>('A' + index % 26));
}

std::vector<std::string>
SpeakerAttribution::rttmLines(const std::vector<std::vector<SpeakerSegment>>& attributed,
                              const std::string& fileIdentifier) {
    std::vector<std::string> lines;
    struct Run {
        int speaker = 0;
        double start = 0;
        double end = 0;
        std::string words;
    };
    std::optional<Run> run;
    auto finish = [&] {
        if (run) {
            // Start and duration (end minus start), e.g. "hi" at 1.0–1.2 and "there" at 1.3–1.6
            // for speaker 0 give "SPEAKER id 1 1.000 0.600 hi there <NA> A <NA> <NA>".
            lines.push_back("SPEAKER " + fileIdentifier + " 1 " + threeDecimals(run->start) + " " +
                            threeDecimals(run->end - run->start) + " " + run->words + " <NA> " +
                            rttmSpeakerName(run->speaker) + " <NA> <NA>");
            run.reset();
        }
    };
    for (const auto& groups : attributed) {
        for (const auto& group : groups) {
            for (const auto& word : group.words) {
                // Each word of a group with zero or several speakers closes the current run and is
                // left out of the lines.
                if (!group.hasSingleSpeaker()) {
                    finish();
                    continue;
                }
                const int speaker = group.speakers.front();
                if (run && run->speaker != speaker) {
                    finish();
                }
                const std::string trimmed = trimSpaces(word.word);
                if (!run) {
                    run = Run{speaker, word.start, word.end, trimmed};
                } else {
                    run->end = word.end;
                    run->words += " " + trimmed;
                }
            }
        }
    }
    // Closes the run still open after the last word.
    finish();
    return lines;
}

} // namespace vz
