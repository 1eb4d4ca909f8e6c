/*
 * Gives each OpenCode install-failure case its fixed sentence and provides the two factories that
 * build these errors; installationFailed carries a detail supplied by the caller, while
 * npmNotFound carries none.
 */
#include "core/memo/opencode/OpenCodeInstallError.h"

namespace vz {

std::string_view OpenCodeInstallErrorTexts::sentence(Case kind) {
    switch (kind) {
    case Case::installationFailed:
        return "OpenCode CLI installation failed. ";
    case Case::npmNotFound:
        return "npm was not found. Install Node.js/npm, then try again.";
    }
    // Reached only when kind holds a value outside the enumerators; the sentence is then empty.
    return {};
}

OpenCodeInstallError OpenCodeInstallError::installationFailed(std::string detail) {
    return OpenCodeInstallError(Case::installationFailed, std::move(detail));
}

OpenCodeInstallError OpenCodeInstallError::npmNotFound() {
    return OpenCodeInstallError(Case::npmNotFound, {});
}

} // namespace vz
