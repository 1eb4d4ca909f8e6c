#pragma once

#include <cstddef>
#include <optional>

namespace vz {

// What a lead byte says about the well-formed UTF-8 sequence it starts: the sequence's length
// and the range its second byte must lie in. The narrowed ranges after E0, ED, F0 and F4 keep
// out overlong forms, surrogates and values above U+10FFFF; later bytes are plain 80..BF.
struct Utf8Lead {
    std::size_t length = 1;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;

    // Nothing for a byte that starts no well-formed sequence (80..C1, F5..FF).
    static constexpr std::optional<Utf8Lead> of(unsigned char lead) {
        if (lead < 0x80) {
            return Utf8Lead{1, 0x80, 0xBF};
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            return Utf8Lead{2, 0x80, 0xBF};
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            return Utf8Lead{3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                            static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            return Utf8Lead{4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                            static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
        }
        return std::nullopt;
    }
};

} // namespace vz
