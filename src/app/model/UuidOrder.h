#pragma once

#include "core/base/Uuid.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vz {

// The byte order of identifiers, as Uuid's own comparison gives it, in two word comparisons
// instead of a library call: the library's maps are walked for every session on each change.
struct UuidOrder {
    bool operator()(const Uuid& a, const Uuid& b) const noexcept {
        const std::uint64_t aHigh = word(a, 0);
        const std::uint64_t bHigh = word(b, 0);
        if (aHigh != bHigh) {
            return aHigh < bHigh;
        }
        return word(a, 8) < word(b, 8);
    }

private:
    static std::uint64_t word(const Uuid& uuid, std::size_t offset) noexcept {
        std::uint64_t value;
        std::memcpy(&value, uuid.bytes().data() + offset, sizeof value);
        if constexpr (std::endian::native == std::endian::little) {
            value = __builtin_bswap64(value);
        }
        return value;
    }
};

} // namespace vz
