/*
 * Defines model-option equality: slug, display name and description must all match under
 * CanonicalText::equal rather than a byte comparison.
 */
#include "core/memo/codex/CodexModelOption.h"

#include "core/text/CanonicalText.h"

namespace vz {

bool operator==(const CodexModelOption& a, const CodexModelOption& b) {
    return CanonicalText::equal(a.slug, b.slug) && CanonicalText::equal(a.displayName, b.displayName) &&
           CanonicalText::equal(a.description, b.description);
}

} // namespace vz
