#pragma once

#include "app/model/LibrarySearchEntry.h"
#include "app/model/UuidOrder.h"
#include "core/base/Uuid.h"

#include <map>
#include <string>
#include <vector>

namespace vz {

// Search text and tags of every session, and every tag of the library.
struct LibrarySearchIndex {
    std::map<Uuid, LibrarySearchEntry, UuidOrder> entries;
    std::vector<std::string> tags;

    friend bool operator==(const LibrarySearchIndex&, const LibrarySearchIndex&) = default;
};

} // namespace vz
