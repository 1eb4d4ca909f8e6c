/*
 * Builds the store's two audio-filename guard errors and gives each a fixed English description,
 * keeping the rejected name only as the error's detail.
 */
#include "core/library/FileStoreError.h"

namespace vz {

FileStoreError FileStoreError::unsafeAudioFilename(std::string filename) {
    return {Case::unsafeAudioFilename, std::move(filename)};
}

FileStoreError FileStoreError::audioFileOutsideSessionDirectory() {
    return {Case::audioFileOutsideSessionDirectory, {}};
}

std::string FileStoreError::description() const {
    switch (m_case) {
    case Case::unsafeAudioFilename:
        return "Audio filename must be a single safe file name.";
    case Case::audioFileOutsideSessionDirectory:
        return "Audio file is outside this recording's storage directory.";
    }
    // Reached only when the case holds a value outside both enumerators, giving empty text.
    return {};
}

} // namespace vz
