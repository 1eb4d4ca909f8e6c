#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// Text rules for reading what the OpenCode CLI prints: its provider and model listings and the
// event stream of a memo run. Pure functions over UTF-8 text; they start nothing and keep no
// state. `OpenCodeMemoService` builds its records on top of them.
class OpenCodeOutputParsing {
public:
    // Removes terminal control sequences (ESC "[" params intermediates final) and then colour
    // codes that have already lost their escape character ("[0;32m").
    static std::string sanitizedForParsing(std::string_view text);

    // Removes "[" [0-9;]* "m", what is left of colour codes once their escape character is gone.
    static std::string withoutColourCodeRemnants(std::string_view text);

    // Splits at LF, VT, FF, CR, CR LF, NEL, LS and PS; empty lines are dropped.
    static std::vector<std::string_view> lines(std::string_view text);

    // The provider name of a bulleted credential line without its " oauth" / " api" suffix;
    // nothing for a line without a bullet or with nothing after it.
    static std::optional<std::string> credentialName(std::string_view line);

    // "Kimi For Coding" -> "kimi-for-coding": lower case, every run of characters that are
    // neither letters nor numbers becomes one "-", no "-" at either end.
    static std::string providerID(std::string_view displayName);

    // Splits "provider/model" the way the model listing is read: leading "/" are skipped and the
    // model is everything after the slash that ends the provider. Nothing unless both are non-empty.
    static std::optional<std::pair<std::string_view, std::string_view>> splitModelSlug(std::string_view slug);

    // Whether one trimmed listing line names a model: "provider/model" with no blanks and only
    // letters, numbers and "/-_.:".
    static bool isOpenCodeModelSlug(std::string_view line);

    // "openai/gpt-5.2" -> "OpenAI / GPT-5.2".
    static std::string openCodeModelDisplayName(std::string_view slug);
    static std::string providerDisplayName(std::string_view providerID);
    // Capitalises each dash-separated word; a few acronyms are written in capitals.
    static std::string modelDisplayName(std::string_view dashSeparatedName);

    // Outermost brace-balanced spans of `text`, in order, ignoring braces inside JSON strings.
    // Walks user-perceived characters, so a brace or quote carrying a combining mark is neither.
    static std::vector<std::string_view> jsonObjectCandidates(std::string_view text);

    // Every string value of the JSON documents found in `text`: each line, then the whole text,
    // parsed as one object or array (anything else is skipped silently).
    static std::vector<std::string> jsonStringValues(std::string_view text);
};

} // namespace vz
