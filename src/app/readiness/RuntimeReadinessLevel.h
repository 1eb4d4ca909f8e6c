#pragma once

namespace vz {

// The state of one readiness row.
enum class RuntimeReadinessLevel {
    ready,    // nothing to do
    warning,  // works, or may work, with a caveat
    blocked,  // recording or memo generation cannot work until the user acts
    checking, // the check for this row has not finished
};

} // namespace vz
