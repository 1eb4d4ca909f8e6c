#include "core/memo/codex/CodexAvailability.h"

#include "core/text/CanonicalText.h"

namespace vz {

bool operator==(const CodexAvailability& a, const CodexAvailability& b) {
    // Environment entries are compared byte for byte: the child sees the bytes, not the text.
    return a.executableURL == b.executableURL && a.environment == b.environment &&
           CanonicalText::equal(a.loginStatus, b.loginStatus);
}

} // namespace vz
