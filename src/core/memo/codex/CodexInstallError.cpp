#include "core/memo/codex/CodexInstallError.h"

#include "core/text/CanonicalText.h"

namespace vz {

CodexInstallError CodexInstallError::installationFailed(std::string detail) {
    return {Case::installationFailed, std::move(detail)};
}

CodexInstallError CodexInstallError::npmNotFound() {
    return {Case::npmNotFound, {}};
}

std::string CodexInstallError::description() const {
    switch (m_case) {
    case Case::installationFailed:
        return "Codex CLI installation failed. " + m_detail;
    case Case::npmNotFound:
        return "npm was not found. Install Node.js/npm, then try again.";
    }
    return {};
}

bool operator==(const CodexInstallError& a, const CodexInstallError& b) {
    return a.m_case == b.m_case && CanonicalText::equal(a.m_detail, b.m_detail);
}

} // namespace vz
