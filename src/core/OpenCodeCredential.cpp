/*
 * Two credentials are equal when providerID and displayName both match under CanonicalText::equal.
 */
#include "core/OpenCodeCredential.h"

#include "core/CanonicalText.h"

namespace vz {

bool operator==(const OpenCodeCredential& a, const OpenCodeCredential& b) {
    return CanonicalText::equal(a.providerID, b.providerID) &&
           CanonicalText::equal(a.displayName, b.displayName);
}

} // namespace vz
