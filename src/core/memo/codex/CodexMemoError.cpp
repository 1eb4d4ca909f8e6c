#include "core/memo/codex/CodexMemoError.h"

#include "core/text/CanonicalText.h"

namespace vz {

CodexMemoError CodexMemoError::notLoggedIn(std::string detail) {
    return {Case::notLoggedIn, std::move(detail)};
}

CodexMemoError CodexMemoError::executionFailed(std::string detail) {
    return {Case::executionFailed, std::move(detail)};
}

CodexMemoError CodexMemoError::invalidJSON(std::string detail) {
    return {Case::invalidJSON, std::move(detail)};
}

CodexMemoError CodexMemoError::modelCatalogUnavailable(std::string detail) {
    return {Case::modelCatalogUnavailable, std::move(detail)};
}

CodexMemoError CodexMemoError::codexNotFound() {
    return {Case::codexNotFound, {}};
}

std::string CodexMemoError::description() const {
    switch (m_case) {
    case Case::notLoggedIn:
        return "Codex is not logged in. " + m_detail;
    case Case::executionFailed:
        return "Codex memo generation failed. " + m_detail;
    case Case::invalidJSON:
        return "Codex returned invalid memo JSON. " + m_detail;
    case Case::modelCatalogUnavailable:
        return "Codex model catalog could not be loaded. " + m_detail;
    case Case::codexNotFound:
        return "Codex CLI was not found.";
    }
    return {};
}

bool operator==(const CodexMemoError& a, const CodexMemoError& b) {
    return a.m_case == b.m_case && CanonicalText::equal(a.m_detail, b.m_detail);
}

} // namespace vz
