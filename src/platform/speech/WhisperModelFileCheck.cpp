/*
 * Checks a whisper ggml model file by reading it front to back with a small binary reader: the
 * magic, eleven header integers, the mel filter block, the vocabulary strings, then tensor records
 * up to the end of the file. Each section's size comes from counts read just before it, and
 * Reader::skip will not move past the file's end, so a cut-off file fails at the first section it
 * cuts. verify returns a message for the first problem it finds; hasGgmlMagic reads only the
 * leading magic.
 */
#include "platform/speech/WhisperModelFileCheck.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

namespace vz {
namespace {

// Bytes per block and elements per block of the ggml tensor types a whisper model file can hold.
std::optional<std::pair<std::uint64_t, std::uint64_t>> typeLayout(std::int32_t type) {
    switch (type) {
    case 0:
        return std::pair{4, 1}; // f32
    case 1:
        return std::pair{2, 1}; // f16
    case 2:
        return std::pair{18, 32}; // q4_0
    case 3:
        return std::pair{20, 32}; // q4_1
    case 6:
        return std::pair{22, 32}; // q5_0
    case 7:
        return std::pair{24, 32}; // q5_1
    case 8:
        return std::pair{34, 32}; // q8_0
    default:
        // An unknown type makes verify reject the tensor header as not plausible.
        return std::nullopt;
    }
}

// Values are read as raw bytes in the machine's byte order, with no conversion.
class Reader {
public:
    explicit Reader(const std::filesystem::path& file) : m_in(file, std::ios::binary) {}
    bool open() const { return m_in.is_open(); }
    template <typename T> bool read(T& value) {
        m_in.read(reinterpret_cast<char*>(&value), sizeof value);
        // A short read near the end of the file counts as a failure.
        return m_in.gcount() == static_cast<std::streamsize>(sizeof value);
    }
    bool skip(std::uint64_t bytes) {
        const auto here = m_in.tellg();
        m_in.seekg(0, std::ios::end);
        const auto end = m_in.tellg();
        // The bytes left are measured by seeking to the end; when too few remain, the stream is
        // left at the end and the caller stops.
        if (here < 0 || end < 0 || static_cast<std::uint64_t>(end - here) < bytes) {
            return false;
        }
        m_in.seekg(here + static_cast<std::streamoff>(bytes));
        return m_in.good();
    }
    // The tensor loop ends only when a record finishes exactly at the end of the file.
    bool atEnd() { return m_in.peek() == std::char_traits<char>::eof(); }

private:
    std::ifstream m_in;
};

} // namespace

bool WhisperModelFileCheck::hasGgmlMagic(const std::filesystem::path& file) {
    Reader in(file);
    std::uint32_t magic = 0;
    return in.open() && in.read(magic) && magic == kGgmlMagic;
}

std::expected<void, std::string> WhisperModelFileCheck::verify(const std::filesystem::path& file) {
    Reader in(file);
    if (!in.open()) {
        return std::unexpected("cannot open " + file.string());
    }
    std::uint32_t magic = 0;
    if (!in.read(magic) || magic != kGgmlMagic) {
        return std::unexpected("not a ggml model file");
    }
    std::array<std::int32_t, 11> hparams{};
    for (auto& value : hparams) {
        if (!in.read(value)) {
            return std::unexpected("the model header is cut short");
        }
    }
    // Only the first ten values get the range 1 to 1,000,000.
    for (std::size_t i = 0; i < 10; ++i) {
        if (hparams[i] <= 0 || hparams[i] > 1'000'000) {
            return std::unexpected("the model header is not plausible");
        }
    }
    std::int32_t nMel = 0, nFft = 0;
    // The filters take 4 bytes per entry: for example 80 by 201 skips 64,320 bytes.
    if (!in.read(nMel) || !in.read(nFft) || nMel <= 0 || nFft <= 0 || nMel > 1024 || nFft > 4096 ||
        !in.skip(std::uint64_t(nMel) * std::uint64_t(nFft) * 4)) {
        return std::unexpected("the mel filters are cut short");
    }
    std::int32_t vocabulary = 0;
    if (!in.read(vocabulary) || vocabulary < 0 || vocabulary > 1'000'000) {
        return std::unexpected("the vocabulary is not plausible");
    }
    // Each token is a 4-byte length followed by that many bytes, at most 4096.
    for (std::int32_t i = 0; i < vocabulary; ++i) {
        std::uint32_t length = 0;
        if (!in.read(length) || length > 4096 || !in.skip(length)) {
            return std::unexpected("the vocabulary is cut short");
        }
    }
    int tensors = 0;
    // A record is its three header fields, one extent per dimension, then the name and data bytes,
    // which are skipped together.
    while (!in.atEnd()) {
        std::int32_t dims = 0, nameLength = 0, type = 0;
        if (!in.read(dims) || !in.read(nameLength) || !in.read(type)) {
            return std::unexpected("a tensor header is cut short");
        }
        const auto layout = typeLayout(type);
        if (dims < 1 || dims > 4 || nameLength <= 0 || nameLength > 256 || !layout) {
            return std::unexpected("a tensor header is not plausible");
        }
        // Checked arithmetic throughout: a declared shape whose element count wraps around
        // would otherwise let a tiny file pass for one with weights.
        std::uint64_t elements = 1;
        for (std::int32_t d = 0; d < dims; ++d) {
            std::int32_t extent = 0;
            if (!in.read(extent) || extent <= 0) {
                return std::unexpected("a tensor shape is cut short");
            }
            if (__builtin_mul_overflow(elements, std::uint64_t(extent), &elements)) {
                return std::unexpected("a tensor shape is not plausible");
            }
        }
        std::uint64_t dataBytes = 0;
        std::uint64_t recordBytes = 0;
        // For example a q4_0 tensor of 384 by 384 has 147,456 elements, which is 4,608 blocks of
        // 18 bytes, or 82,944 data bytes plus the name. A count that is not a whole number of
        // blocks is rejected.
        if (elements % layout->second != 0 ||
            __builtin_mul_overflow(elements / layout->second, layout->first, &dataBytes) ||
            __builtin_add_overflow(dataBytes, std::uint64_t(nameLength), &recordBytes)) {
            return std::unexpected("a tensor shape is not plausible");
        }
        if (!in.skip(recordBytes)) {
            return std::unexpected("the model data is cut short");
        }
        ++tensors;
    }
    // A file that ends right after the vocabulary fails here.
    if (tensors == 0) {
        return std::unexpected("the model holds no weights");
    }
    return {};
}

} // namespace vz
