/*
 * Gives speaker labels colours from the five accents. accentMap dedupes the labels in first-seen
 * order and gives the first label the accent its code-point sum selects. Each later label gets,
 * through bestContrastingAccent, the unused accent whose nearest assigned colour is farthest away
 * in RGB, with ties broken by closeness to the label's own hash slot. When the free list empties
 * it refills, so six or more speakers share colours.
 */
#include "core/theme/SpeakerAccentPalette.h"

#include "core/text/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <unicode/utf8.h>

namespace vz {

namespace {

// Decodes UTF-8 with ICU's U8_NEXT; each malformed step becomes one U+FFFD, so the sum never adds
// a negative value.
std::vector<UChar32> scalars(std::string_view text) {
    std::vector<UChar32> result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        // Malformed bytes read as the replacement character, as a decoded string would hold.
        result.push_back(c < 0 ? 0xFFFD : c);
    }
    return result;
}

bool isBlank(std::string_view label) {
    return UnicodeText::trimmedView(label).empty();
}

double distance(const RGBAColor& a, const RGBAColor& b) {
    const double dr = a.red - b.red;
    const double dg = a.green - b.green;
    const double db = a.blue - b.blue;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace

// Sums code points modulo 2^32, then takes the remainder by count: "Al" gives 65 + 108 = 173, and
// 173 % 5 = 3 picks the fourth accent.
std::size_t SpeakerAccentPalette::stableIndex(std::string_view label, std::size_t count) {
    std::uint32_t sum = 0;
    for (const UChar32 c : scalars(label)) {
        sum += static_cast<std::uint32_t>(c); // wraps at 2^32 by design
    }
    return static_cast<std::size_t>(sum % static_cast<std::uint32_t>(count));
}

// Hashes the trimmed text, so " Al" and "Al" get the same colour here even though accentMap keeps
// them as separate keys.
RGBAColor SpeakerAccentPalette::accent(std::string_view label) {
    const auto text = UnicodeText::trimmedView(label);
    if (text.empty()) {
        return fallback;
    }
    return accents[stableIndex(text, accents.size())];
}

// Keeps the first occurrence of each label, compared byte for byte and untrimmed, and drops labels
// that are only white space.
std::vector<std::string> SpeakerAccentPalette::orderedUniqueLabels(const std::vector<std::string>& labels) {
    std::vector<std::string> result;
    std::set<std::string> seen;
    for (const auto& label : labels) {
        if (!isBlank(label) && seen.insert(label).second) {
            result.push_back(label);
        }
    }
    return result;
}

RGBAColor SpeakerAccentPalette::bestContrastingAccent(std::string_view label,
                                                      const std::vector<RGBAColor>& assigned,
                                                      const std::vector<RGBAColor>& available) {
    // No free colour: fall back to the label's own stable accent.
    if (available.empty()) {
        return accent(label);
    }
    RGBAColor best = available[0];
    if (available.size() == 1) {
        return best;
    }
    // With nothing assigned, every colour scores 1.0, so the label's hash slot alone decides.
    const auto score = [&](const RGBAColor& colour) {
        if (assigned.empty()) {
            return 1.0;
        }
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& given : assigned) {
            nearest = std::min(nearest, distance(colour, given));
        }
        return nearest;
    };
    const std::size_t n = available.size();
    const std::size_t target = stableIndex(label, n);
    // Counts the steps from target to the colour's index going either way round the list: with n =
    // 4 and target 0, index 3 is one step away.
    const auto circularDistance = [&](const RGBAColor& colour) {
        const auto found = std::find(available.begin(), available.end(), colour);
        if (found == available.end()) {
            return std::numeric_limits<std::size_t>::max();
        }
        const auto i = static_cast<std::size_t>(found - available.begin());
        return std::min((i + n - target) % n, (target + n - i) % n);
    };
    for (std::size_t index = 1; index < n; ++index) {
        const RGBAColor& candidate = available[index];
        const double bestScore = score(best);
        const double candidateScore = score(candidate);
        // Exact floating-point equality; the later candidate replaces best on a tie only when it
        // is strictly closer to the hash slot.
        if (bestScore == candidateScore) {
            if (circularDistance(candidate) < circularDistance(best)) {
                best = candidate;
            }
        } else if (bestScore < candidateScore) {
            best = candidate;
        }
    }
    return best;
}

// Colours follow first-seen order, so reordering the input can change which label gets which
// colour.
std::map<std::string, RGBAColor> SpeakerAccentPalette::accentMap(const std::vector<std::string>& labels) {
    std::map<std::string, RGBAColor> result;
    const auto unique = orderedUniqueLabels(labels);
    if (unique.empty()) {
        return result;
    }
    // The first label takes its hashed accent unconditionally, and that accent leaves the free
    // list.
    const RGBAColor first = accent(unique[0]);
    std::vector<RGBAColor> assigned{first};
    std::vector<RGBAColor> available;
    for (const auto& colour : accents) {
        if (colour != first) {
            available.push_back(colour);
        }
    }
    result.emplace(unique[0], first);
    for (std::size_t index = 1; index < unique.size(); ++index) {
        const RGBAColor colour = bestContrastingAccent(unique[index], assigned, available);
        result.emplace(unique[index], colour);
        assigned.push_back(colour);
        std::erase(available, colour);
        // After a refill every accent is already in assigned, so all candidates score 0 and the
        // hash slot decides.
        if (available.empty()) {
            available.assign(accents.begin(), accents.end());
        }
    }
    return result;
}

} // namespace vz
