#include "core/text/AppLanguage.h"

#include <cstdlib>

namespace vz {

namespace {

bool isOrStartsWith(const std::string& identifier, std::string_view tag) {
    if (identifier.size() < tag.size() || identifier.compare(0, tag.size(), tag) != 0) {
        return false;
    }
    return identifier.size() == tag.size() || identifier[tag.size()] == '-';
}

// "pt_BR.UTF-8@euro" -> "pt_BR"; nothing for the portable locales, which name no language.
std::optional<std::string> localeLanguage(std::string_view locale) {
    const auto end = locale.find_first_of(".@");
    std::string name(locale.substr(0, end));
    if (name.empty() || name == "C" || name == "POSIX") {
        return std::nullopt;
    }
    return name;
}

} // namespace

std::string_view rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::english:
        return "en";
    case AppLanguage::portugueseBrazil:
        return "pt-BR";
    case AppLanguage::spanish:
        return "es";
    }
    return {};
}

std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw) {
    for (const AppLanguage language : kAllAppLanguages) {
        if (rawValue(language) == raw) {
            return language;
        }
    }
    return std::nullopt;
}

AppLanguage preferredAppLanguage(const std::vector<std::string>& identifiers) {
    for (const auto& raw : identifiers) {
        std::string identifier = raw;
        for (char& c : identifier) {
            if (c == '_') {
                c = '-';
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (isOrStartsWith(identifier, "pt-br")) {
            return AppLanguage::portugueseBrazil;
        }
        if (isOrStartsWith(identifier, "es")) {
            return AppLanguage::spanish;
        }
        if (isOrStartsWith(identifier, "en")) {
            return AppLanguage::english;
        }
    }
    return AppLanguage::english;
}

std::vector<std::string>
preferredLanguagesFromEnvironment(const std::function<std::optional<std::string>(const char*)>& lookup) {
    std::vector<std::string> languages;
    const auto add = [&languages](std::string_view entry) {
        if (auto language = localeLanguage(entry)) {
            languages.push_back(std::move(*language));
        }
    };
    if (const auto list = lookup("LANGUAGE")) {
        std::string_view rest = *list;
        while (true) {
            const auto colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const auto value = lookup(name)) {
            add(*value);
        }
    }
    return languages;
}

std::vector<std::string> systemPreferredLanguages() {
    return preferredLanguagesFromEnvironment([](const char* name) -> std::optional<std::string> {
        // Read anew on every call: callers want the languages in effect now.
        if (const char* value = std::getenv(name)) {
            return std::string(value);
        }
        return std::nullopt;
    });
}

} // namespace vz
