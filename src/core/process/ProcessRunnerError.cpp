/*
 * Each factory fills only the field its case uses, leaving an empty detail or zero seconds
 * elsewhere; description turns a case into one display sentence.
 */
#include "core/process/ProcessRunnerError.h"

#include <cmath>

namespace vz {

ProcessRunnerError ProcessRunnerError::launchFailed(std::string message) {
    return {Case::launchFailed, std::move(message), 0};
}

ProcessRunnerError ProcessRunnerError::timedOut(double seconds) {
    return {Case::timedOut, {}, seconds};
}

ProcessRunnerError ProcessRunnerError::cancelled() {
    return {Case::cancelled, {}, 0};
}

std::string ProcessRunnerError::description() const {
    switch (m_case) {
    case Case::launchFailed:
        return m_detail;
    case Case::timedOut:
        // std::llround rounds halves away from zero: 2.5 s reads "3 seconds".
        return "Process timed out after " + std::to_string(std::llround(m_timeoutSeconds)) + " seconds.";
    case Case::cancelled:
        return "The operation was cancelled.";
    }
    // Reached only for a Case value outside the three enumerators.
    return {};
}

} // namespace vz
