#include "platform/speech/WhisperModelFileCheck.h"

#include "support/TempDir.h"
#include "support/TinyWhisperModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// A small model file built field by field: header, mel filters, vocabulary, tensor records.
class ModelBytes {
public:
    ModelBytes& u32(std::uint32_t value) { return raw(&value, sizeof value); }
    ModelBytes& i32(std::int32_t value) { return raw(&value, sizeof value); }
    ModelBytes& text(const std::string& value) { return raw(value.data(), value.size()); }
    ModelBytes& zeros(std::size_t count) { return text(std::string(count, '\0')); }

    // Magic, eleven plausible header fields, a 1 x 1 filter bank and an empty vocabulary.
    ModelBytes& preamble(std::uint32_t magic = WhisperModelFileCheck::kGgmlMagic) {
        u32(magic);
        for (int i = 0; i < 11; ++i) {
            i32(4);
        }
        return i32(1).i32(1).zeros(4).i32(0);
    }
    // A tensor record's header: dimensions, name length, type, shape, name.
    ModelBytes& tensor(const std::vector<std::int32_t>& shape, std::int32_t type, const std::string& name) {
        i32(static_cast<std::int32_t>(shape.size())).i32(static_cast<std::int32_t>(name.size())).i32(type);
        for (auto extent : shape) {
            i32(extent);
        }
        return text(name);
    }
    const std::string& bytes() const { return m_bytes; }

private:
    ModelBytes& raw(const void* data, std::size_t size) {
        m_bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string m_bytes;
};

TEST(WhisperModelFileCheck, acceptsWholeModelsAndRefusesEverythingElse) {
    test::TempDir dir;
    ASSERT_TRUE(test::writeTinyWhisperModel(dir / "tiny.bin"));
    const std::string tiny = test::readFile(dir / "tiny.bin");

    // 65536^4 elements wrap a 64-bit count to 0: without checked arithmetic this 137-byte file
    // would pass for a model whose weights take no room at all.
    const auto wrapping =
        ModelBytes().preamble().tensor({65536, 65536, 65536, 65536}, 0, std::string(45, 'w'));
    ASSERT_EQ(wrapping.bytes().size(), 137u);

    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"the generated model", tiny, true},
        {"one small f32 tensor", ModelBytes().preamble().tensor({2, 2}, 0, "w").zeros(16).bytes(), true},
        {"an element count that wraps to zero", wrapping.bytes(), false},
        {"data bytes that overflow",
         ModelBytes().preamble().tensor({65536, 65536, 65536, 32768}, 1, "w").bytes(), false},
        {"a tensor whose data is cut short", ModelBytes().preamble().tensor({2, 2}, 0, "w").zeros(15).bytes(),
         false},
        {"an unknown tensor type", ModelBytes().preamble().tensor({2, 2}, 99, "w").zeros(16).bytes(), false},
        {"no tensors", ModelBytes().preamble().bytes(), false},
        {"another magic", ModelBytes().preamble(0x12345678).tensor({1}, 0, "w").zeros(4).bytes(), false},
        {"the model cut in its last tensor", tiny.substr(0, tiny.size() - 10), false},
        {"a header cut short", tiny.substr(0, 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / "model.bin", c.bytes);
        const auto verdict = WhisperModelFileCheck::verify(dir / "model.bin");
        EXPECT_EQ(verdict.has_value(), c.accepted) << (verdict ? "" : verdict.error());
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
