#pragma once

#include <string>

namespace vz {

// What a bounded reader kept of one stream: the first bytes up to its limit, and whether
// anything beyond them was dropped.
struct BoundedOutput {
    std::string data;
    bool truncated = false;

    friend bool operator==(const BoundedOutput&, const BoundedOutput&) = default;
};

} // namespace vz
