#pragma once

#include <cstddef>

namespace vz {

// One sRGB colour, each component from 0 to 1. Equal only when all four components are equal.
struct RGBAColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    constexpr bool operator==(const RGBAColor&) const = default;

    // The same colour with its alpha multiplied by `factor`, clamped to 1 (a factor above 1 makes
    // a translucent colour more opaque).
    constexpr RGBAColor withOpacity(double factor) const {
        double a = alpha * factor;
        a = a < 0 ? 0 : (a > 1 ? 1 : a);
        return {red, green, blue, a};
    }
};

// Combines red, green, blue and alpha in that order.
struct RGBAColorHash {
    std::size_t operator()(const RGBAColor& color) const;
};

} // namespace vz
