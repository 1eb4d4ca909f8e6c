#pragma once

#include <string>
#include <vector>

namespace vz {

// What the library search looks at for one session. The folded forms are what a query and a
// tag filter are compared with; they are worked out once, when the entry's text changes.
struct LibrarySearchEntry {
    std::string searchableText;
    std::vector<std::string> tags;
    std::u16string foldedText;
    std::vector<std::u16string> foldedTags;

    friend bool operator==(const LibrarySearchEntry&, const LibrarySearchEntry&) = default;
};

} // namespace vz
