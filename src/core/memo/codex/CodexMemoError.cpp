/*
 * Supplies the English sentence for each Codex memo error case and one factory per case. Four
 * cases carry a detail; codexNotFound carries none.
 */
#include "core/memo/codex/CodexMemoError.h"

namespace vz {

std::string_view CodexMemoErrorTexts::sentence(Case kind) {
    switch (kind) {
    case Case::notLoggedIn:
        // Sentences of cases with a detail end in ". " because description() appends the detail
        // right after, giving "Codex is not logged in. " followed by the detail.
        return "Codex is not logged in. ";
    case Case::executionFailed:
        return "Codex memo generation failed. ";
    case Case::invalidJSON:
        return "Codex returned invalid memo JSON. ";
    case Case::modelCatalogUnavailable:
        return "Codex model catalog could not be loaded. ";
    case Case::codexNotFound:
        // With no detail, nothing follows this sentence, so there is no trailing space.
        return "Codex CLI was not found.";
    }
    // This is reached only by an out-of-range Case value.
    return {};
}

CodexMemoError CodexMemoError::notLoggedIn(std::string detail) {
    return CodexMemoError(Case::notLoggedIn, std::move(detail));
}

CodexMemoError CodexMemoError::executionFailed(std::string detail) {
    return CodexMemoError(Case::executionFailed, std::move(detail));
}

CodexMemoError CodexMemoError::invalidJSON(std::string detail) {
    return CodexMemoError(Case::invalidJSON, std::move(detail));
}

CodexMemoError CodexMemoError::modelCatalogUnavailable(std::string detail) {
    return CodexMemoError(Case::modelCatalogUnavailable, std::move(detail));
}

CodexMemoError CodexMemoError::codexNotFound() {
    // The empty detail makes description() return exactly the sentence.
    return CodexMemoError(Case::codexNotFound, {});
}

} // namespace vz
