/*
 * Declares the application's palette as compile-time tokens, each pairing a light and a dark RGBA
 * value; AppThemeToken::resolved picks between them when painting. Two detail helpers build the
 * tokens: token takes both values as given, and fixed repeats one opaque colour in both slots.
 * NamedToken entries list the palette with a flag that separates fixed colours from
 * appearance-dependent ones.
 */
#pragma once

#include "core/theme/AppThemeToken.h"

#include <array>
#include <string_view>

// Every colour the application draws. Tokens have a light and a dark value; the four fixed
// colours are the same in both appearances.
namespace vz::AppTheme {

namespace detail {
// Light first, dark second, in AppThemeToken's member order, so the braced initialisation fills
// them in that order.
constexpr AppThemeToken token(RGBAColor light, RGBAColor dark) {
    return {light, dark};
}
// Alpha is 1 and both slots are equal, so resolved returns the same colour in either scheme;
// accent, record, warning and success are built this way.
constexpr AppThemeToken fixed(double red, double green, double blue) {
    return {{red, green, blue, 1}, {red, green, blue, 1}};
}
} // namespace detail

// Each background layer keeps its alpha in both appearances (0.76, 0.72, 0.68, 0.64 down the
// four), so a scheme change recolours the layers without changing their translucency.
inline constexpr AppThemeToken windowBackground =
    detail::token({0.96, 0.94, 0.90, 0.76}, {0.07, 0.06, 0.055, 0.76});
inline constexpr AppThemeToken sidebarBackground =
    detail::token({0.985, 0.965, 0.925, 0.72}, {0.09, 0.078, 0.072, 0.72});
inline constexpr AppThemeToken inspectorBackground =
    detail::token({0.98, 0.955, 0.915, 0.68}, {0.09, 0.078, 0.072, 0.68});
inline constexpr AppThemeToken workspaceBackground =
    detail::token({0.97, 0.945, 0.905, 0.64}, {0.08, 0.07, 0.065, 0.64});
// panel, card and controlFill are a warm brown in light and white in dark, differing only in their
// small alphas, so they tint what lies beneath.
inline constexpr AppThemeToken panel = detail::token({0.17, 0.145, 0.115, 0.08}, {1, 1, 1, 0.08});
inline constexpr AppThemeToken card = detail::token({0.17, 0.145, 0.115, 0.06}, {1, 1, 1, 0.06});
inline constexpr AppThemeToken controlFill = detail::token({0.17, 0.145, 0.115, 0.092}, {1, 1, 1, 0.092});
inline constexpr AppThemeToken selectedFill =
    detail::token({0.86, 0.48, 0.28, 0.27}, {0.72, 0.43, 0.28, 0.27});
inline constexpr AppThemeToken selectedStroke =
    detail::token({0.74, 0.37, 0.17, 0.42}, {0.95, 0.66, 0.42, 0.42});
inline constexpr AppThemeToken accent = detail::fixed(0.91, 0.55, 0.32);
inline constexpr AppThemeToken record = detail::fixed(0.93, 0.25, 0.20);
inline constexpr AppThemeToken warning = detail::fixed(0.92, 0.60, 0.28);
inline constexpr AppThemeToken success = detail::fixed(0.42, 0.66, 0.44);
inline constexpr AppThemeToken textPrimary = detail::token({0.18, 0.16, 0.135, 1}, {0.95, 0.92, 0.87, 1});
inline constexpr AppThemeToken textSecondary = detail::token({0.36, 0.32, 0.27, 1}, {0.84, 0.80, 0.74, 1});
inline constexpr AppThemeToken textMuted = detail::token({0.56, 0.50, 0.43, 1}, {0.63, 0.59, 0.53, 1});
inline constexpr AppThemeToken strokeSubtle = detail::token({0.20, 0.18, 0.15, 0.095}, {1, 1, 1, 0.08});
inline constexpr AppThemeToken strokeLight = detail::token({0.20, 0.18, 0.15, 0.15}, {1, 1, 1, 0.12});
// Same value in both slots but built with token, so the palette list marks it as not fixed.
inline constexpr AppThemeToken glassHighlight = detail::token({1, 1, 1, 0.18}, {1, 1, 1, 0.18});
// In dark the shadows turn pure black with their own alpha, for example ambientShadow going from
// 0.12 to 0.24.
inline constexpr AppThemeToken ambientShadow = detail::token({0.20, 0.16, 0.10, 0.12}, {0, 0, 0, 0.24});
inline constexpr AppThemeToken backgroundSheen = detail::token({1, 1, 1, 0.045}, {1, 1, 1, 0.045});
inline constexpr AppThemeToken backgroundShade = detail::token({0.73, 0.53, 0.32, 0.18}, {0, 0, 0, 0.18});
inline constexpr AppThemeToken controlShadow = detail::token({0.25, 0.17, 0.08, 0.12}, {0, 0, 0, 0.22});
inline constexpr AppThemeToken playbackScrim = detail::token({1, 1, 1, 0.48}, {0, 0, 0, 0.28});

// The fixed flag is written by hand per entry and mirrors whether the token came from
// detail::fixed.
struct NamedToken {
    std::string_view name;
    AppThemeToken token;
    bool fixed;
};

// The palette in declaration order, for tools that show every colour.
inline constexpr std::array<NamedToken, 24> all{{
    {"windowBackground", windowBackground, false},
    {"sidebarBackground", sidebarBackground, false},
    {"inspectorBackground", inspectorBackground, false},
    {"workspaceBackground", workspaceBackground, false},
    {"panel", panel, false},
    {"card", card, false},
    {"controlFill", controlFill, false},
    {"selectedFill", selectedFill, false},
    {"selectedStroke", selectedStroke, false},
    {"accent", accent, true},
    {"record", record, true},
    {"warning", warning, true},
    {"success", success, true},
    {"textPrimary", textPrimary, false},
    {"textSecondary", textSecondary, false},
    {"textMuted", textMuted, false},
    {"strokeSubtle", strokeSubtle, false},
    {"strokeLight", strokeLight, false},
    {"glassHighlight", glassHighlight, false},
    {"ambientShadow", ambientShadow, false},
    {"backgroundSheen", backgroundSheen, false},
    {"backgroundShade", backgroundShade, false},
    {"controlShadow", controlShadow, false},
    {"playbackScrim", playbackScrim, false},
}};

} // namespace vz::AppTheme
