#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// A 128-bit identifier. Its text form is 36 characters: hexadecimal digits in groups of
// 8-4-4-4-12, written upper-case and read in either case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero bytes).
    Uuid() = default;
    explicit Uuid(const Bytes& bytes) : m_bytes(bytes) {}

    // A new random (version 4) identifier.
    static Uuid generate();
    // Parses the 36-character form; any other text gives nothing.
    static std::optional<Uuid> parse(std::string_view text);

    const Bytes& bytes() const { return m_bytes; }
    std::string toString() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes m_bytes{};
};

} // namespace vz

template <> struct std::hash<vz::Uuid> {
    std::size_t operator()(const vz::Uuid& uuid) const noexcept {
        std::size_t value = 0;
        for (auto byte : uuid.bytes()) {
            value = value * 131 + byte;
        }
        return value;
    }
};
