#pragma once

#include "core/text/AppPhrase.h"
#include "core/text/AppText.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// One language's texts, as a translator edits them: every key once, in the keys' order.
struct TextCatalogTable {
    std::vector<std::pair<AppText, std::string_view>> texts;
    std::vector<std::pair<AppPhrase, std::string_view>> phrases;
};

const TextCatalogTable& englishTextCatalogTable();
const TextCatalogTable& portugueseTextCatalogTable();
const TextCatalogTable& spanishTextCatalogTable();

} // namespace vz
