#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The languages the interface speaks.
enum class AppLanguage {
    english,
    portugueseBrazil,
    spanish,
};

inline constexpr std::array kAllAppLanguages{AppLanguage::english, AppLanguage::portugueseBrazil,
                                             AppLanguage::spanish};

// One of a text's three wordings, held side by side where the text is built.
constexpr std::string_view inLanguageView(AppLanguage language, std::string_view english,
                                          std::string_view portuguese, std::string_view spanish) {
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return portuguese;
    case AppLanguage::spanish:
        return spanish;
    case AppLanguage::english:
        break;
    }
    return english;
}

// The language code: "en", "pt-BR", "es".
std::string_view rawValue(AppLanguage language);
// Exactly one of those three codes (case-sensitive: "pt-br" is none).
std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw);

// The first supported entry of `identifiers` (most preferred first): "pt-BR" and its
// sub-tags give Brazilian Portuguese, "es..." Spanish, "en..." English, matched after "_" became
// "-" and case was folded. Other entries, Portuguese without the Brazilian region among them, are
// skipped; with none supported the answer is English.
AppLanguage preferredAppLanguage(const std::vector<std::string>& identifiers);

// The user's preferred languages as the desktop session gives them: the entries of $LANGUAGE
// (a colon-separated list), then $LC_ALL, $LC_MESSAGES and $LANG, each without its ".codeset"
// and "@modifier"; empty entries and the "C" and "POSIX" locales are left out.
std::vector<std::string> systemPreferredLanguages();
// The same read through `lookup`, which gives an environment variable's value or nothing.
std::vector<std::string>
preferredLanguagesFromEnvironment(const std::function<std::optional<std::string>(const char*)>& lookup);

} // namespace vz
