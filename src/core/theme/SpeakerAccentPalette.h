#pragma once

#include "core/theme/RGBAColor.h"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The colours of a transcript's speakers. The first speaker gets the colour its label hashes to;
// each later one the free colour farthest from those already given, so neighbours in a
// conversation stay apart. Pure: the same labels always give the same colours.
class SpeakerAccentPalette {
public:
    static constexpr std::array<RGBAColor, 5> accents{{
        {0.91, 0.55, 0.32, 1.0},
        {0.42, 0.66, 0.44, 1.0},
        {1.0, 0.66, 0.48, 1.0},
        {0.12, 0.46, 0.5, 1.0},
        {0.82, 0.35, 0.34, 1.0},
    }};
    static constexpr RGBAColor fallback{0.58, 0.66, 0.5, 1.0};

    // One entry per distinct non-blank label (labels compared untrimmed, UTF-8).
    static std::map<std::string, RGBAColor> accentMap(const std::vector<std::string>& labels);
    // The label's stable colour, taken over its trimmed text; blank labels get `fallback`.
    static RGBAColor accent(std::string_view label);

private:
    static std::size_t stableIndex(std::string_view label, std::size_t count);
    static std::vector<std::string> orderedUniqueLabels(const std::vector<std::string>& labels);
    static RGBAColor bestContrastingAccent(std::string_view label, const std::vector<RGBAColor>& assigned,
                                           const std::vector<RGBAColor>& available);
};

} // namespace vz
