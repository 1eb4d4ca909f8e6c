#pragma once

#include "core/theme/AppAppearanceScheme.h"
#include "core/theme/RGBAColor.h"

namespace vz {

// One appearance-dependent colour, resolved when something is painted so a change of the
// desktop's appearance recolours everything without rebuilding it.
struct AppThemeToken {
    RGBAColor light;
    RGBAColor dark;

    constexpr RGBAColor resolved(AppAppearanceScheme scheme) const {
        return scheme == AppAppearanceScheme::dark ? dark : light;
    }
    constexpr bool operator==(const AppThemeToken&) const = default;
};

} // namespace vz
