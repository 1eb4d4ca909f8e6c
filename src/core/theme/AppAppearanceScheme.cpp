/*
 * Converts between appearance schemes and their outside forms: the portal's number, the override
 * word, and the name that rawValue gives back.
 */
#include "core/theme/AppAppearanceScheme.h"

namespace vz {

AppAppearanceScheme appearanceSchemeFromPortal(std::optional<std::uint32_t> colorScheme) {
    // An empty optional never equals 1U, so a missing value falls to light.
    return colorScheme == 1U ? AppAppearanceScheme::dark : AppAppearanceScheme::light;
}

std::optional<AppAppearanceScheme> appearanceSchemeFromOverride(std::string_view text) {
    if (text == "light") {
        return AppAppearanceScheme::light;
    }
    if (text == "dark") {
        return AppAppearanceScheme::dark;
    }
    return std::nullopt;
}

std::string_view rawValue(AppAppearanceScheme scheme) {
    return scheme == AppAppearanceScheme::dark ? "dark" : "light";
}

} // namespace vz
