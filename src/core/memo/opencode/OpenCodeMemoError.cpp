/*
 * Maps each OpenCode memo-error case to its fixed sentence and defines one factory per case. Three
 * factories take a detail text that the caller has already prepared, while opencodeNotFound takes
 * none. Its sentence is also the only one of the four without a trailing space.
 */
#include "core/memo/opencode/OpenCodeMemoError.h"

namespace vz {

std::string_view OpenCodeMemoErrorTexts::sentence(Case kind) {
    switch (kind) {
    case Case::executionFailed:
        return "OpenCode memo generation failed. ";
    case Case::invalidJSON:
        return "OpenCode returned invalid memo JSON. ";
    case Case::modelCatalogUnavailable:
        return "OpenCode model catalog could not be loaded. ";
    case Case::opencodeNotFound:
        return "OpenCode CLI was not found.";
    }
    // Reached only when kind holds a value outside the four enumerators; the sentence is then
    // empty.
    return {};
}

OpenCodeMemoError OpenCodeMemoError::executionFailed(std::string detail) {
    return OpenCodeMemoError(Case::executionFailed, std::move(detail));
}

OpenCodeMemoError OpenCodeMemoError::invalidJSON(std::string detail) {
    return OpenCodeMemoError(Case::invalidJSON, std::move(detail));
}

OpenCodeMemoError OpenCodeMemoError::modelCatalogUnavailable(std::string detail) {
    return OpenCodeMemoError(Case::modelCatalogUnavailable, std::move(detail));
}

OpenCodeMemoError OpenCodeMemoError::opencodeNotFound() {
    return OpenCodeMemoError(Case::opencodeNotFound, {});
}

} // namespace vz
