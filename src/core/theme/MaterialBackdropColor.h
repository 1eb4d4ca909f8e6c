#pragma once

#include "core/theme/AppThemeToken.h"

namespace vz {

// The opaque colour that stands for the window material behind every translucent layer: the
// desktop gives us no blur, so each appearance gets one neutral, slightly warm backdrop.
inline constexpr AppThemeToken kMaterialBackdropColor{{0.925, 0.915, 0.900, 1.0}, {0.135, 0.125, 0.118, 1.0}};

} // namespace vz
