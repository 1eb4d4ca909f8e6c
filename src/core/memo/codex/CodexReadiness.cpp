/*
 * Defines readiness equality: status and executable path compare directly, while the login-status
 * and detail texts compare through CanonicalText::equal.
 */
#include "core/memo/codex/CodexReadiness.h"

#include "core/text/CanonicalText.h"

namespace vz {

bool operator==(const CodexReadiness& a, const CodexReadiness& b) {
    return a.status == b.status && a.executableURL == b.executableURL &&
           CanonicalText::equal(a.loginStatus, b.loginStatus) && CanonicalText::equal(a.detail, b.detail);
}

} // namespace vz
