#include "core/memo/opencode/OpenCodeInstallError.h"

#include "core/text/CanonicalText.h"

namespace vz {

OpenCodeInstallError OpenCodeInstallError::installationFailed(std::string detail) {
    return {Case::installationFailed, std::move(detail)};
}

OpenCodeInstallError OpenCodeInstallError::npmNotFound() {
    return {Case::npmNotFound, {}};
}

std::string OpenCodeInstallError::description() const {
    switch (m_case) {
    case Case::installationFailed:
        return "OpenCode CLI installation failed. " + m_detail;
    case Case::npmNotFound:
        return "npm was not found. Install Node.js/npm, then try again.";
    }
    return {};
}

bool operator==(const OpenCodeInstallError& a, const OpenCodeInstallError& b) {
    return a.m_case == b.m_case && CanonicalText::equal(a.m_detail, b.m_detail);
}

} // namespace vz
