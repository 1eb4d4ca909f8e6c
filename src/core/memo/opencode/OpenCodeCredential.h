#pragma once

#include <string>

namespace vz {

// One provider the OpenCode CLI lists as signed in.
struct OpenCodeCredential {
    std::string providerID; // derived from the display name
    std::string displayName;

    friend bool operator==(const OpenCodeCredential& a, const OpenCodeCredential& b);
};

} // namespace vz
