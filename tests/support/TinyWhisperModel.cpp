/*
 * Writes a tiny model file with a fixed record order: a magic number, hyperparameters, a mel
 * filter bank, a byte-and-made-up-word vocabulary, then every encoder and decoder tensor. Writer
 * owns the output stream, a seeded Mersenne Twister and the state width. `tensor` writes one
 * record, and `block` writes one transformer layer through `tensor`. Because every random tensor
 * draws from the one generator in write order, the same seed and shape give the same bytes.
 */
#include "support/TinyWhisperModel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vz::test {
namespace {

constexpr std::int32_t kVocab = 51864;
constexpr std::int32_t kAudioCtx = 1500;
constexpr std::int32_t kTextCtx = 448;
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kFtypeF16 = 1;
constexpr std::int32_t kFftBins = 201;
// Plain-text tokens of the English vocabulary; the loader adds the special tokens after them.
constexpr std::int32_t kTextTokens = 50256;

enum class Kind { f32, f16 };

std::uint16_t toHalf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7fffffu;
    // Values below half's normal range give signed zero; no subnormals are made.
    if (exponent <= 0) {
        return static_cast<std::uint16_t>(sign); // tiny values flush to zero
    }
    // Too large, and infinities or NaN too, become a signed infinity.
    if (exponent >= 31) {
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    // 0x1000 is half of the lowest kept bit (0x2000), so the 13 dropped bits round to nearest.
    mantissa += 0x1000u; // round to nearest
    // A carry into bit 23 means rounding reached the next power of two: exponent plus one,
    // mantissa zero.
    if (mantissa & 0x800000u) {
        mantissa = 0;
        return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent + 1) << 10));
    }
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13));
}

class Writer {
public:
    Writer(const std::filesystem::path& path, unsigned seed, std::int32_t state)
        : m_out(path, std::ios::binary), m_rng(seed), m_state(state) {}

    bool ok() const { return m_out.good(); }

    // Values go out in the host's byte order.
    void i32(std::int32_t value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }
    void u32(std::uint32_t value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }
    void f32(float value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }
    void bytes(const std::string& text) {
        m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // One tensor record: dimensions (innermost first), name, then the data. `fill` < 0 means
    // random values around zero; otherwise every element holds `fill`.
    void tensor(const std::string& name, std::vector<std::int32_t> shape, Kind kind, float fill = -1.0f) {
        // Header order is dimension count, name length, type code (0 for f32, 1 for f16), then
        // each dimension.
        i32(static_cast<std::int32_t>(shape.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(kind == Kind::f32 ? 0 : 1);
        // Element count is the product of the dimensions; with n = 64, {n, 4 * n} gives 16384
        // values.
        std::int64_t count = 1;
        for (auto dim : shape) {
            i32(dim);
            count *= dim;
        }
        bytes(name);
        std::normal_distribution<float> normal(0.0f, 0.02f);
        for (std::int64_t i = 0; i < count; ++i) {
            // Only a negative `fill` selects random values with standard deviation 0.02, so zero
            // and one can be written as constants.
            const float value = fill < 0 ? normal(m_rng) : fill;
            if (kind == Kind::f32) {
                f32(value);
            } else {
                const std::uint16_t half = toHalf(value);
                m_out.write(reinterpret_cast<const char*>(&half), sizeof half);
            }
        }
    }

    // Weight matrices random; layer-norm gains one; biases zero.
    void block(const std::string& prefix, bool withCross) {
        const std::int32_t n = m_state;
        // Key has no bias record, unlike query, value and out.
        auto attention = [&](const std::string& name) {
            tensor(prefix + name + "_ln.weight", {n}, Kind::f32, 1.0f);
            tensor(prefix + name + "_ln.bias", {n}, Kind::f32, 0.0f);
            tensor(prefix + name + ".query.weight", {n, n}, Kind::f16);
            tensor(prefix + name + ".query.bias", {n}, Kind::f32, 0.0f);
            tensor(prefix + name + ".key.weight", {n, n}, Kind::f16);
            tensor(prefix + name + ".value.weight", {n, n}, Kind::f16);
            tensor(prefix + name + ".value.bias", {n}, Kind::f32, 0.0f);
            tensor(prefix + name + ".out.weight", {n, n}, Kind::f16);
            tensor(prefix + name + ".out.bias", {n}, Kind::f32, 0.0f);
        };
        attention("attn");
        if (withCross) {
            attention("cross_attn");
        }
        tensor(prefix + "mlp_ln.weight", {n}, Kind::f32, 1.0f);
        tensor(prefix + "mlp_ln.bias", {n}, Kind::f32, 0.0f);
        // The MLP widens to four times the state and back.
        tensor(prefix + "mlp.0.weight", {n, 4 * n}, Kind::f16);
        tensor(prefix + "mlp.0.bias", {4 * n}, Kind::f32, 0.0f);
        tensor(prefix + "mlp.2.weight", {4 * n, n}, Kind::f16);
        tensor(prefix + "mlp.2.bias", {n}, Kind::f32, 0.0f);
    }

private:
    std::ofstream m_out;
    std::mt19937 m_rng;
    std::int32_t m_state;
};

} // namespace

bool writeTinyWhisperModel(const std::filesystem::path& path, unsigned seed, WhisperModelShape shape) {
    const std::int32_t kState = shape.state;
    const std::int32_t kHeads = shape.heads;
    const std::int32_t kLayers = shape.layers;
    Writer out(path, seed, kState);
    // Fails when the file cannot be opened.
    if (!out.ok()) {
        return false;
    }
    out.u32(0x67676d6c);
    // State, heads and layers are written twice, once for the audio side and once for the text
    // side.
    for (auto value :
         {kVocab, kAudioCtx, kState, kHeads, kLayers, kTextCtx, kState, kHeads, kLayers, kMels, kFtypeF16}) {
        out.i32(value);
    }

    // Triangular mel filters over the 201 bins of a 400-point FFT.
    out.i32(kMels);
    out.i32(kFftBins);
    for (int mel = 0; mel < kMels; ++mel) {
        // Centres are evenly spaced and each half-width equals the spacing, so neighbours overlap
        // by half; mel 0 has centre and width 200/81 ≈ 2.47, giving nonzero weights only at bins 1
        // to 4.
        const double centre = (mel + 1) * (kFftBins - 1) / double(kMels + 1);
        const double width = (kFftBins - 1) / double(kMels + 1);
        for (int bin = 0; bin < kFftBins; ++bin) {
            const double weight = 1.0 - std::abs(bin - centre) / width;
            out.f32(weight > 0 ? static_cast<float>(weight) : 0.0f);
        }
    }

    // Byte-level vocabulary first (so " " is token 32), then made-up words.
    out.i32(kTextTokens);
    for (std::int32_t id = 0; id < kTextTokens; ++id) {
        // Ids below 256 are single bytes; the rest are words like " w300".
        std::string word = id < 256 ? std::string(1, static_cast<char>(id)) : " w" + std::to_string(id);
        out.u32(static_cast<std::uint32_t>(word.size()));
        out.bytes(word);
    }

    out.tensor("encoder.positional_embedding", {kState, kAudioCtx}, Kind::f32);
    out.tensor("encoder.conv1.weight", {3, kMels, kState}, Kind::f16);
    out.tensor("encoder.conv1.bias", {1, kState}, Kind::f32, 0.0f);
    out.tensor("encoder.conv2.weight", {3, kState, kState}, Kind::f16);
    out.tensor("encoder.conv2.bias", {1, kState}, Kind::f32, 0.0f);
    out.tensor("encoder.ln_post.weight", {kState}, Kind::f32, 1.0f);
    out.tensor("encoder.ln_post.bias", {kState}, Kind::f32, 0.0f);
    for (int layer = 0; layer < kLayers; ++layer) {
        out.block("encoder.blocks." + std::to_string(layer) + ".", false);
    }

    out.tensor("decoder.positional_embedding", {kState, kTextCtx}, Kind::f32);
    // Embeddings cover all of kVocab, the special tokens included.
    out.tensor("decoder.token_embedding.weight", {kState, kVocab}, Kind::f16);
    out.tensor("decoder.ln.weight", {kState}, Kind::f32, 1.0f);
    out.tensor("decoder.ln.bias", {kState}, Kind::f32, 0.0f);
    for (int layer = 0; layer < kLayers; ++layer) {
        out.block("decoder.blocks." + std::to_string(layer) + ".", true);
    }
    // Checked after every write, so a failure anywhere returns false.
    return out.ok();
}

} // namespace vz::test
