/*
 * Makes, reads and writes 128-bit identifiers. `generate` fills sixteen random bytes and then sets
 * the version and variant bits. `parse` walks the 36 characters, checking the four dashes and
 * reading two hex digits at a time, and `toString` writes the bytes back in the same grouping.
 */
#include "core/base/Uuid.h"

#include "core/base/HexDigits.h"

#include <random>

namespace vz {

namespace {

bool isDashPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::generate() {
    // std::random_device reads the kernel's random source on Linux.
    static thread_local std::random_device device;
    Bytes bytes{};
    // Each call to the device supplies four bytes, lowest byte first, so four calls fill all
    // sixteen.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = device();
        for (std::size_t j = 0; j < 4; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t out = 0;
    // Dashes sit at 8, 13, 18 and 23, so every digit pair starts inside a group, and the 32 digits
    // give exactly the sixteen bytes.
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexDigitValue(text[i]);
        const int low = isDashPosition(i + 1) ? -1 : hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[out++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        appendUpperHexByte(text, m_bytes[i]);
    }
    return text;
}

} // namespace vz
