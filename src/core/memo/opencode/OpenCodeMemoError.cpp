#include "core/memo/opencode/OpenCodeMemoError.h"

#include "core/text/CanonicalText.h"

namespace vz {

OpenCodeMemoError OpenCodeMemoError::executionFailed(std::string detail) {
    return {Case::executionFailed, std::move(detail)};
}

OpenCodeMemoError OpenCodeMemoError::invalidJSON(std::string detail) {
    return {Case::invalidJSON, std::move(detail)};
}

OpenCodeMemoError OpenCodeMemoError::modelCatalogUnavailable(std::string detail) {
    return {Case::modelCatalogUnavailable, std::move(detail)};
}

OpenCodeMemoError OpenCodeMemoError::opencodeNotFound() {
    return {Case::opencodeNotFound, {}};
}

std::string OpenCodeMemoError::description() const {
    switch (m_case) {
    case Case::executionFailed:
        return "OpenCode memo generation failed. " + m_detail;
    case Case::invalidJSON:
        return "OpenCode returned invalid memo JSON. " + m_detail;
    case Case::modelCatalogUnavailable:
        return "OpenCode model catalog could not be loaded. " + m_detail;
    case Case::opencodeNotFound:
        return "OpenCode CLI was not found.";
    }
    return {};
}

bool operator==(const OpenCodeMemoError& a, const OpenCodeMemoError& b) {
    return a.m_case == b.m_case && CanonicalText::equal(a.m_detail, b.m_detail);
}

} // namespace vz
