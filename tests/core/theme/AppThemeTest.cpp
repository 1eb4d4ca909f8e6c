/*
 * Checks AppTheme's colour tokens and the parsing of the appearance scheme: the tokens' fixed
 * values and flags, equality and hashing that include alpha, and readable contrast once the
 * translucent layers are stacked. The helpers composite colours and compute WCAG contrast, so the
 * check runs on the colour the user sees rather than on a single token.
 */
#include "core/theme/AppAppearanceScheme.h"
#include "core/theme/AppTheme.h"
#include "core/theme/MaterialBackdropColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Each channel mixes by top's alpha: a top with alpha 0.76 keeps 76% of its own channel and takes
// 24% of bottom's.
RGBAColor over(const RGBAColor& top, const RGBAColor& bottom) {
    // Source-over onto an opaque colour.
    const double a = top.alpha;
    return {top.red * a + bottom.red * (1 - a), top.green * a + bottom.green * (1 - a),
            top.blue * a + bottom.blue * (1 - a), 1};
}

// Screen blends each channel as 1 - (1 - s)(1 - d), which never darkens; the blend then goes over
// bottom with top's alpha, so a faint stop lightens only a little.
RGBAColor screen(const RGBAColor& top, const RGBAColor& bottom) {
    const auto blend = [](double s, double d) { return 1 - (1 - s) * (1 - d); };
    const RGBAColor blended{blend(top.red, bottom.red), blend(top.green, bottom.green),
                            blend(top.blue, bottom.blue), top.alpha};
    return over(blended, bottom);
}

// sRGB channels are linearised before weighting, giving a relative luminance from 0 for black to 1
// for white.
double luminance(const RGBAColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

// The ratio is always at least 1; white on black gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const RGBAColor& a, const RGBAColor& b) {
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

TEST(AppTheme, WindowBackgroundAndFixedColours) {
    EXPECT_EQ(AppTheme::windowBackground.light, (RGBAColor{0.96, 0.94, 0.90, 0.76}));
    EXPECT_EQ(AppTheme::windowBackground.dark, (RGBAColor{0.07, 0.06, 0.055, 0.76}));
    EXPECT_EQ(AppTheme::windowBackground.resolved(AppAppearanceScheme::dark),
              AppTheme::windowBackground.dark);
    for (const auto& token : {AppTheme::accent, AppTheme::record, AppTheme::warning, AppTheme::success,
                              AppTheme::glassHighlight, AppTheme::backgroundSheen}) {
        EXPECT_EQ(token.light, token.dark);
    }
    EXPECT_EQ(AppTheme::accent.light, (RGBAColor{0.91, 0.55, 0.32, 1}));
    std::set<std::string> names;
    for (const auto& entry : AppTheme::all) {
        names.insert(std::string(entry.name));
        // fixed must hold exactly when both schemes share one colour and that colour is fully
        // opaque.
        EXPECT_EQ(entry.fixed, entry.token.light == entry.token.dark && entry.token.light.alpha == 1)
            << entry.name;
    }
    EXPECT_EQ(names.size(), AppTheme::all.size());
}

TEST(AppTheme, ColoursDifferingOnlyInAlphaAreUnequal) {
    EXPECT_NE(AppTheme::panel.light, AppTheme::card.light);
    EXPECT_NE(AppTheme::card.light, AppTheme::controlFill.light);
    // Equality and RGBAColorHash both take alpha into account; this literal pair differs only in
    // alpha.
    EXPECT_NE((RGBAColor{0.1, 0.2, 0.3, 1}), (RGBAColor{0.1, 0.2, 0.3, 0.99}));
    const RGBAColorHash hash;
    EXPECT_NE(hash(AppTheme::panel.light), hash(AppTheme::card.light));
}

TEST(AppTheme, TextIsReadableOnEveryComposedPane) {
    for (const auto scheme : {AppAppearanceScheme::light, AppAppearanceScheme::dark}) {
        // Rebuilds the stack from the bottom up: the window background over the material backdrop,
        // then a gradient stop on that, then the pane over it.
        const RGBAColor window =
            over(AppTheme::windowBackground.resolved(scheme), kMaterialBackdropColor.resolved(scheme));
        // Both ends of the background gradient, which is drawn in screen blend.
        for (const auto& stop : {AppTheme::backgroundSheen, AppTheme::backgroundShade}) {
            const RGBAColor base = screen(stop.resolved(scheme), window);
            for (const auto& pane : {AppTheme::sidebarBackground, AppTheme::inspectorBackground,
                                     AppTheme::workspaceBackground}) {
                const RGBAColor composed = over(pane.resolved(scheme), base);
                SCOPED_TRACE(std::string(rawValue(scheme)));
                // 7:1 and 3:1 are the WCAG thresholds for enhanced contrast of normal text and for
                // large text.
                EXPECT_GE(contrast(AppTheme::textPrimary.resolved(scheme), composed), 7.0);
                EXPECT_GE(contrast(AppTheme::textMuted.resolved(scheme), composed), 3.0);
            }
        }
    }
}

TEST(AppAppearanceScheme, PortalValueOneAloneMeansDark) {
    EXPECT_EQ(appearanceSchemeFromPortal(1U), AppAppearanceScheme::dark);
    // Only portal value 1 means dark; 0, other numbers and a missing value all give light.
    for (const auto value : {std::optional<std::uint32_t>{0U}, std::optional<std::uint32_t>{2U},
                             std::optional<std::uint32_t>{7U}, std::optional<std::uint32_t>{}}) {
        EXPECT_EQ(appearanceSchemeFromPortal(value), AppAppearanceScheme::light);
    }
    EXPECT_EQ(appearanceSchemeFromOverride("dark"), AppAppearanceScheme::dark);
    EXPECT_EQ(appearanceSchemeFromOverride("light"), AppAppearanceScheme::light);
    // Overrides are case-sensitive, so "Dark" is rejected rather than read as dark.
    EXPECT_EQ(appearanceSchemeFromOverride("Dark"), std::nullopt);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
