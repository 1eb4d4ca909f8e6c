#pragma once

#include <string>
#include <vector>

namespace vz {

// What the library search looks at for one session.
struct LibrarySearchEntry {
    std::string searchableText;
    std::vector<std::string> tags;

    friend bool operator==(const LibrarySearchEntry&, const LibrarySearchEntry&) = default;
};

} // namespace vz
