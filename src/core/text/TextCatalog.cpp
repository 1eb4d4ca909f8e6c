#include "core/text/TextCatalog.h"

#include "core/text/TextCatalogTable.h"

#include <array>
#include <optional>
#include <utility>

namespace vz {

namespace {

struct LanguageTexts {
    std::array<std::optional<std::string_view>, kAppTextCount> texts;
    std::array<std::optional<std::string_view>, kAppPhraseCount> phrases;
};

LanguageTexts index(const TextCatalogTable& table) {
    LanguageTexts result;
    for (const auto& [key, text] : table.texts) {
        result.texts[static_cast<std::size_t>(std::to_underlying(key))] = text;
    }
    for (const auto& [key, text] : table.phrases) {
        result.phrases[static_cast<std::size_t>(std::to_underlying(key))] = text;
    }
    return result;
}

// Built on first use; the static's initialisation is safe against concurrent first calls.
const std::array<LanguageTexts, 3>& catalog() {
    static const std::array<LanguageTexts, 3> values{
        index(englishTextCatalogTable()),
        index(portugueseTextCatalogTable()),
        index(spanishTextCatalogTable()),
    };
    return values;
}

const LanguageTexts& textsOf(AppLanguage language) {
    switch (language) {
    case AppLanguage::english:
        break;
    case AppLanguage::portugueseBrazil:
        return catalog()[1];
    case AppLanguage::spanish:
        return catalog()[2];
    }
    return catalog()[0];
}

template <typename Key, std::size_t N>
std::string_view lookUp(const std::array<std::optional<std::string_view>, N> LanguageTexts::*field, Key key,
                        AppLanguage language) {
    const auto slot = static_cast<std::size_t>(std::to_underlying(key));
    if (slot >= N) {
        return rawValue(key);
    }
    if (const auto& text = (textsOf(language).*field)[slot]) {
        return *text;
    }
    if (const auto& text = (textsOf(AppLanguage::english).*field)[slot]) {
        return *text;
    }
    return rawValue(key);
}

} // namespace

std::string_view TextCatalog::text(AppText key, AppLanguage language) {
    return lookUp(&LanguageTexts::texts, key, language);
}

std::string_view TextCatalog::phraseTemplate(AppPhrase phrase, AppLanguage language) {
    return lookUp(&LanguageTexts::phrases, phrase, language);
}

std::string TextCatalog::phrase(AppPhrase phrase, AppLanguage language,
                                std::initializer_list<TextArgument> arguments) {
    return fill(phraseTemplate(phrase, language), arguments);
}

std::string TextCatalog::fill(std::string_view textTemplate, std::initializer_list<TextArgument> arguments) {
    std::string result;
    result.reserve(textTemplate.size());
    std::size_t position = 0;
    while (position < textTemplate.size()) {
        const auto open = textTemplate.find('{', position);
        const auto close = open == std::string_view::npos ? open : textTemplate.find('}', open + 1);
        if (close == std::string_view::npos) {
            result.append(textTemplate.substr(position));
            break;
        }
        result.append(textTemplate.substr(position, open - position));
        const auto name = textTemplate.substr(open + 1, close - open - 1);
        const TextArgument* match = nullptr;
        for (const auto& argument : arguments) {
            if (argument.name == name) {
                match = &argument;
                break;
            }
        }
        if (match != nullptr) {
            result.append(match->value);
        } else {
            result.append(textTemplate.substr(open, close - open + 1));
        }
        position = close + 1;
    }
    return result;
}

std::set<std::string, std::less<>> TextCatalog::placeholders(std::string_view textTemplate) {
    std::set<std::string, std::less<>> names;
    std::size_t position = 0;
    while (true) {
        const auto open = textTemplate.find('{', position);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = textTemplate.find('}', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        names.emplace(textTemplate.substr(open + 1, close - open - 1));
        position = close + 1;
    }
    return names;
}

} // namespace vz
