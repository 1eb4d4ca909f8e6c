#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vz {

// Which of the two colour sets an appearance uses.
enum class AppAppearanceScheme {
    light,
    dark,
};

// The desktop's answer, as the appearance portal's "color-scheme" setting gives it: 1 means a
// dark preference; 0 (no preference), 2 (light), any other value, a value of another type
// (nullopt) and no portal at all mean light. The main window and the permission card both decide
// through this one rule.
AppAppearanceScheme appearanceSchemeFromPortal(std::optional<std::uint32_t> colorScheme);

// "light" or "dark" from an override such as VZ_APPEARANCE; nullopt for anything else.
std::optional<AppAppearanceScheme> appearanceSchemeFromOverride(std::string_view text);

std::string_view rawValue(AppAppearanceScheme scheme);

} // namespace vz
