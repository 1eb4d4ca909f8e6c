#pragma once

#include "core/library/FileStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace vz::test {

// Opens (and creates) a library store at `root`; fails the current test and gives null when the
// store cannot be opened.
inline std::shared_ptr<FileStore> openStore(const std::filesystem::path& root) {
    auto store = FileStore::open(root);
    EXPECT_TRUE(store) << root << ": " << (store ? "" : store.error().description());
    return store ? *store : nullptr;
}

} // namespace vz::test
