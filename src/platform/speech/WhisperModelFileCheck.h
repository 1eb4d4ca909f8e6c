#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vz {

// Checks that a file is a whole whisper ggml model before it is used or put in the cache: the
// ggml magic, a plausible header, the mel filters and vocabulary, and tensor records whose data
// sizes add up to exactly the end of the file. A cut-off download fails here even when no size
// was known in advance.
class WhisperModelFileCheck {
public:
    static constexpr std::uint32_t kGgmlMagic = 0x67676d6c;

    // Only the first four bytes.
    static bool hasGgmlMagic(const std::filesystem::path& file);
    // The whole structure; the error says what is wrong.
    static std::expected<void, std::string> verify(const std::filesystem::path& file);
};

} // namespace vz
