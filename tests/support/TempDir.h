#pragma once

#include <filesystem>
#include <string>

namespace vz::test {

// A fresh private folder under the system's temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vz-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Reads a whole file as bytes; fails the current test when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes bytes to a file, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The folder of hand-written fixtures (tests/fixtures).
std::filesystem::path fixturesDir();

} // namespace vz::test
