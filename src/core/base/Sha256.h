#pragma once

#include <string>
#include <string_view>

namespace vz {

// SHA-256 digests as the memo records store them.
class Sha256 {
public:
    // The digest of the bytes of `text`, as 64 lower-case hexadecimal digits.
    static std::string hexDigest(std::string_view text);
};

} // namespace vz
