/*
 * Creates and removes the scratch folders of TempDir and gives tests byte-level file helpers that
 * report problems through gtest. The constructor makes a uniquely named folder with mkdtemp. The
 * destructor first gives the owner full rights on every folder inside, so that remove_all can
 * delete what read-only folders hold, and ignores every error.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vz::test {

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp rewrites the trailing six X's in place, so after the call `pattern` holds the real
    // folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // Every filesystem call here takes an error code, so the destructor never throws.
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator yields a folder before it descends into it, so its rights are restored in
        // time to list its contents; symlinks are left alone.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The iterator never yields the root itself, so it gets its rights here.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; on failure the result is empty.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // In this void helper, ASSERT_TRUE returns from writeFile only, not from the calling test.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::filesystem::path fixturesDir() {
    return VZ_TEST_FIXTURES_DIR;
}

} // namespace vz::test
