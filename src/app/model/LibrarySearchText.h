#pragma once

#include "core/text/AppLanguage.h"

#include <string>
#include <vector>

namespace vz {

// The text rules of the library search's own: the order its tags are shown in. Texts are compared
// in the form of TextFolding.
class LibrarySearchText {
public:
    // Sorts tags for display in the order of `language`, ignoring case. Tags that differ only in
    // case keep the order they came in.
    static void sortTags(std::vector<std::string>& tags, AppLanguage language);
};

} // namespace vz
