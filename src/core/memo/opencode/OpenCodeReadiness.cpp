/*
 * Equality for readiness values: status, executable path and model count are compared directly,
 * while the provider names and the detail text are compared through CanonicalText::equal.
 */
#include "core/memo/opencode/OpenCodeReadiness.h"

#include "core/text/CanonicalText.h"

namespace vz {

bool operator==(const OpenCodeReadiness& a, const OpenCodeReadiness& b) {
    return a.status == b.status && a.executableURL == b.executableURL &&
           CanonicalText::equal(a.credentialProviders, b.credentialProviders) &&
           a.modelCount == b.modelCount && CanonicalText::equal(a.detail, b.detail);
}

} // namespace vz
