#pragma once

#include "core/text/AppLanguage.h"
#include "core/text/AppPhrase.h"
#include "core/text/AppText.h"

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace vz {

// A value put into a phrase template: {name} is replaced by `value`.
struct TextArgument {
    std::string_view name;
    std::string_view value;
};

// The interface texts of the three languages, built once from the per-language tables and
// read-only afterwards, so any thread may read it.
class TextCatalog {
public:
    // The key's text in `language`, else the English one, else the key's case name.
    static std::string_view text(AppText key, AppLanguage language);

    // The phrase's template in `language`, else the English one, else the phrase's case name.
    static std::string_view phraseTemplate(AppPhrase phrase, AppLanguage language);

    // The phrase with every {name} replaced by its argument's value. Values are inserted as they
    // are: braces inside a value are never read as placeholders. A placeholder without an
    // argument stays as written.
    static std::string phrase(AppPhrase phrase, AppLanguage language,
                              std::initializer_list<TextArgument> arguments = {});

    // Fills any template the same way.
    static std::string fill(std::string_view textTemplate, std::initializer_list<TextArgument> arguments);

    // The names in braces of a template.
    static std::set<std::string, std::less<>> placeholders(std::string_view textTemplate);
};

} // namespace vz
