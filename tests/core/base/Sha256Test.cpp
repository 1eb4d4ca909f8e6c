/*
 * Checks Sha256::hexDigest against fixed digests for the empty text, a short text and a three-byte
 * text with an embedded NUL; that last one is built with an explicit length, so the bytes after
 * the NUL are kept.
 */
#include "core/base/Sha256.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(Sha256, HexDigestOfUtf8Bytes) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sha256::hexDigest(c.text), c.digest);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
