/*
 * Mixes each component's std::hash into one seed, red through alpha, with hash_combine's
 * add-and-shift step, so component order matters.
 */
#include "core/theme/RGBAColor.h"

#include <functional>

namespace vz {

std::size_t RGBAColorHash::operator()(const RGBAColor& color) const {
    std::size_t seed = 0;
    for (const double component : {color.red, color.green, color.blue, color.alpha}) {
        seed ^= std::hash<double>{}(component) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

} // namespace vz
