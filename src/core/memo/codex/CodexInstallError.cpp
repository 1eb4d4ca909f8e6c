/*
 * Supplies the sentences for the Codex install error cases and the two factories that create them.
 */
#include "core/memo/codex/CodexInstallError.h"

namespace vz {

std::string_view CodexInstallErrorTexts::sentence(Case kind) {
    switch (kind) {
    case Case::installationFailed:
        // The trailing ". " is there because description() appends the detail directly after the
        // sentence.
        return "Codex CLI installation failed. ";
    case Case::npmNotFound:
        // This case never has a detail, so the sentence ends without a space.
        return "npm was not found. Install Node.js/npm, then try again.";
    }
    // This is reached only by a value outside the enumeration, which gets an empty sentence.
    return {};
}

CodexInstallError CodexInstallError::installationFailed(std::string detail) {
    return CodexInstallError(Case::installationFailed, std::move(detail));
}

CodexInstallError CodexInstallError::npmNotFound() {
    return CodexInstallError(Case::npmNotFound, {});
}

} // namespace vz
