#pragma once

#include <string>

namespace vz {

// The library store's own two guards on audio file names. Every other failure of the store is
// the file system's or the JSON coder's error, passed on unchanged.
class FileStoreError {
public:
    enum class Case {
        unsafeAudioFilename,              // detail: the rejected name, unchanged
        audioFileOutsideSessionDirectory, // no detail
    };

    static FileStoreError unsafeAudioFilename(std::string filename);
    static FileStoreError audioFileOutsideSessionDirectory();

    Case kind() const { return m_case; }
    // The rejected name; empty for audioFileOutsideSessionDirectory.
    const std::string& filename() const { return m_filename; }

    // The English text shown for the error. It never includes the rejected name.
    std::string description() const;

    friend bool operator==(const FileStoreError&, const FileStoreError&) = default;

private:
    FileStoreError(Case kind, std::string filename) : m_case(kind), m_filename(std::move(filename)) {}

    Case m_case;
    std::string m_filename;
};

} // namespace vz
