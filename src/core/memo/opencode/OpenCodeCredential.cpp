/*
 * Defines credential equality: both the provider ID and the display name must match under
 * CanonicalText::equal.
 */
#include "core/memo/opencode/OpenCodeCredential.h"

#include "core/text/CanonicalText.h"

namespace vz {

bool operator==(const OpenCodeCredential& a, const OpenCodeCredential& b) {
    return CanonicalText::equal(a.providerID, b.providerID) &&
           CanonicalText::equal(a.displayName, b.displayName);
}

} // namespace vz
