#pragma once

#include "core/memo/MemoGenerationError.h"
#include "core/memo/codex/CodexModelOption.h"

#include <algorithm>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <string>
#include <vector>

namespace vz::test {

// A model list a stand-in catalog answers with, and its answer (the list, or a failure).
using Options = std::vector<CodexModelOption>;
using CatalogResult = std::expected<Options, MemoGenerationError>;

// A list of the models with these slugs, each named "Name of <slug>".
inline Options options(std::initializer_list<const char*> slugs) {
    Options list;
    for (const char* slug : slugs) {
        list.push_back({slug, std::string("Name of ") + slug, std::nullopt});
    }
    return list;
}

// The answer to the call numbered `call` (from 0) of a catalog answered in turn from `answers`:
// the last one again after that, an empty list when there is none.
inline CatalogResult answerInTurn(const std::vector<CatalogResult>& answers, int call) {
    if (answers.empty()) {
        return Options{};
    }
    return answers[std::min<std::size_t>(static_cast<std::size_t>(call), answers.size() - 1)];
}

} // namespace vz::test
