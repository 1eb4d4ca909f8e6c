/*
 * Turns 16 kHz samples into per-frame cepstral coefficients: each selected frame is windowed,
 * transformed with libavutil's tx FFT, reduced to power per bin, weighted into triangular mel
 * bands, optionally reduced by a stored noise power per band, logged and projected onto DCT rows.
 * The constructor builds the window, band weights and DCT table once, and nothing changes them
 * afterwards. powerSpectra is the shared FFT loop; cepstra and bandPowers decide what each frame's
 * spectrum becomes. bandPowers over chosen frames yields exactly the per-band noise vector that
 * the second constructor takes.
 */
#include "platform/speech/MfccExtractor.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <numbers>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace vz {
namespace {

// Mel scale: 1000 Hz maps to about 1000 mel, and higher frequencies are squeezed ever closer
// together.
double hzToMel(double hz) {
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}
// Inverse of hzToMel, used to turn evenly spaced mel points back into frequencies.
double melToHz(double mel) {
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// The sound library's FFT, which picks the fastest code the processor runs. One per call of
// compute(): a context may keep scratch space, so threads do not share one.
struct TransformDeleter {
    void operator()(AVTXContext* context) const { av_tx_uninit(&context); }
};
struct AlignedDeleter {
    void operator()(std::complex<float>* values) const { av_free(values); }
};
using AlignedValues = std::unique_ptr<std::complex<float>[], AlignedDeleter>;

// A null result from av_malloc becomes std::bad_alloc, so callers never hold a null buffer;
// AlignedDeleter frees it with av_free.
AlignedValues alignedValues(std::size_t count) {
    // av_malloc aligns for the widest vector instructions, as the transform needs.
    auto* values = static_cast<std::complex<float>*>(av_malloc(count * sizeof(std::complex<float>)));
    if (values == nullptr) {
        throw std::bad_alloc();
    }
    return AlignedValues(values);
}

} // namespace

MfccExtractor::MfccExtractor(std::size_t coefficients) : m_coefficients(coefficients) {
    const double pi = std::numbers::pi;
    m_window.resize(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i) {
        // Hamming window over the 400 frame samples: 0.08 at both ends, 1.0 in the middle; the
        // remaining 112 FFT inputs are zero (see windowed).
        m_window[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * pi * double(i) / double(kFrame - 1)));
    }
    const double lowMel = hzToMel(60.0);
    const double highMel = hzToMel(7600.0);
    // 42 edges, evenly spaced in mel, converted to fractional FFT bins: 60 Hz becomes 60 * 512 /
    // 16000 = 1.92 and 7600 Hz becomes 243.2. Band b rises from edges[b] to edges[b+1] and falls
    // to edges[b+2].
    std::vector<double> edges(kBands + 2);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i] =
            melToHz(lowMel + (highMel - lowMel) * double(i) / double(kBands + 1)) * kFft / kSampleRateHz;
    }
    m_bands.resize(kBands);
    for (std::size_t b = 0; b < kBands; ++b) {
        for (std::size_t bin = 0; bin <= kFft / 2; ++bin) {
            const double x = double(bin);
            double w = 0;
            // The rising side includes its peak (weight 1 at edges[b+1]) and the falling side
            // excludes both ends, so no bin is counted twice in one band.
            if (x > edges[b] && x <= edges[b + 1]) {
                w = (x - edges[b]) / (edges[b + 1] - edges[b]);
            } else if (x > edges[b + 1] && x < edges[b + 2]) {
                w = (edges[b + 2] - x) / (edges[b + 2] - edges[b + 1]);
            }
            // Only non-zero weights are stored, so cepstra visits just the bins under each
            // triangle.
            if (w > 0) {
                m_bands[b].emplace_back(bin, static_cast<float>(w));
            }
        }
    }
    m_dct.resize(m_coefficients * kBands);
    for (std::size_t c = 0; c < m_coefficients; ++c) {
        for (std::size_t b = 0; b < kBands; ++b) {
            // Unnormalised DCT-II; row 0 is all ones, so coefficient 0 is the sum of the 40 log
            // band energies.
            m_dct[c * kBands + b] =
                static_cast<float>(std::cos(pi * double(c) * (double(b) + 0.5) / double(kBands)));
        }
    }
}

MfccExtractor::MfccExtractor(std::size_t coefficients, std::vector<float> noise)
    : MfccExtractor(coefficients) {
    // A noise vector of any other length is dropped and nothing is subtracted.
    if (noise.size() == kBands) {
        m_noise = std::move(noise);
    }
}

void MfccExtractor::cepstra(std::span<const float> power, float* target, std::vector<float>& logBands) const {
    for (std::size_t b = 0; b < kBands; ++b) {
        float energy = 0;
        for (const auto& [bin, weight] : m_bands[b]) {
            energy += power[bin] * weight;
        }
        if (!m_noise.empty()) {
            // With noise 4, energy 5 becomes 1, while energy 4.2 becomes 0.4 (the floor 0.1 * 4)
            // rather than 0.2.
            energy = std::max(energy - m_noise[b], kKeptNoiseShare * m_noise[b]);
        }
        // The 1e-10 keeps an empty or silent band from giving log(0).
        logBands[b] = std::log(energy + 1e-10f);
    }
    for (std::size_t c = 0; c < m_coefficients; ++c) {
        float sum = 0;
        const float* row = m_dct.data() + c * kBands;
        for (std::size_t b = 0; b < kBands; ++b) {
            sum += row[b] * logBands[b];
        }
        target[c] = sum;
    }
}

void MfccExtractor::compute(std::span<const float> samples, std::size_t firstFrame, std::size_t lastFrame,
                            std::vector<float>& out) const {
    // Every frame of the range is marked wanted; when lastFrame <= firstFrame the list is empty
    // and out is untouched.
    const std::vector<unsigned char> all(lastFrame > firstFrame ? lastFrame - firstFrame : 0, 1);
    compute(samples, firstFrame, lastFrame, all, out);
}

template <typename Use>
void MfccExtractor::powerSpectra(std::span<const float> samples, std::span<const std::size_t> frames,
                                 Use use) const {
    AVTXContext* rawTransform = nullptr;
    av_tx_fn transform = nullptr;
    const float scale = 1.0f;
    // Forward, unscaled 512-point complex float FFT; any failure to set it up surfaces as
    // std::bad_alloc.
    if (av_tx_init(&rawTransform, &transform, AV_TX_FLOAT_FFT, 0, kFft, &scale, 0) < 0) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<AVTXContext, TransformDeleter> context(rawTransform);
    const auto input = alignedValues(kFft);
    const auto spectrum = alignedValues(kFft);
    std::vector<float> powerA(kFft / 2 + 1), powerB(kFft / 2 + 1);
    // Samples past the frame's 400 or past the end of `samples` read as zero, so the last frames
    // are zero-padded.
    auto windowed = [&](std::size_t frame, std::size_t i) {
        const std::size_t s = frame * kHop + i;
        return (i < kFrame && s < samples.size()) ? samples[s] * m_window[i] : 0.0f;
    };
    // Two real frames share one complex transform: one as the real part, one as the imaginary,
    // taken apart again by the symmetry of real signals' spectra.
    for (std::size_t k = 0; k < frames.size(); k += 2) {
        const std::size_t a = frames[k];
        // With an odd number of frames the last one goes alone with a zero imaginary part, and
        // powerB is not used.
        const bool paired = k + 1 < frames.size();
        const std::size_t b = paired ? frames[k + 1] : a;
        for (std::size_t i = 0; i < kFft; ++i) {
            input[i] = {windowed(a, i), paired ? windowed(b, i) : 0.0f};
        }
        transform(context.get(), spectrum.get(), input.get(), sizeof(std::complex<float>));
        for (std::size_t bin = 0; bin <= kFft / 2; ++bin) {
            const auto z = spectrum[bin];
            // For Z the transform of a + ib, a's spectrum is (Z[k] + conj Z[N-k]) / 2 and b's is
            // (Z[k] - conj Z[N-k]) / 2i; dividing by i leaves the magnitude unchanged, so norm
            // omits it. The modulo maps bin 0 onto itself.
            const auto mirror = std::conj(spectrum[(kFft - bin) % kFft]);
            powerA[bin] = std::norm(0.5f * (z + mirror));
            powerB[bin] = std::norm(0.5f * (z - mirror));
        }
        use(a, std::span<const float>(powerA));
        if (paired) {
            use(b, std::span<const float>(powerB));
        }
    }
}

void MfccExtractor::compute(std::span<const float> samples, std::size_t firstFrame, std::size_t lastFrame,
                            std::span<const unsigned char> wanted, std::vector<float>& out) const {
    std::vector<std::size_t> frames;
    for (std::size_t frame = firstFrame; frame < lastFrame; ++frame) {
        // wanted is indexed from firstFrame, so it needs at least lastFrame - firstFrame entries.
        if (wanted[frame - firstFrame]) {
            frames.push_back(frame);
        }
    }
    // One scratch buffer serves every frame of this call, since powerSpectra calls back one frame
    // at a time.
    std::vector<float> logBands(kBands);
    powerSpectra(samples, frames, [&](std::size_t frame, std::span<const float> power) {
        // out must hold (lastFrame - firstFrame) * coefficients floats; each frame is written at
        // its offset from firstFrame, not packed, so skipped frames leave gaps.
        cepstra(power, out.data() + (frame - firstFrame) * m_coefficients, logBands);
    });
}

std::vector<float> MfccExtractor::bandPowers(std::span<const float> samples,
                                             std::span<const std::size_t> frames) const {
    // Raw band power with no noise subtraction or log, the same quantity cepstra subtracts noise
    // from; summed in double so long runs of frames keep precision.
    std::vector<double> sums(kBands, 0.0);
    powerSpectra(samples, frames, [&](std::size_t, std::span<const float> power) {
        for (std::size_t b = 0; b < kBands; ++b) {
            for (const auto& [bin, weight] : m_bands[b]) {
                sums[b] += double(power[bin]) * weight;
            }
        }
    });
    std::vector<float> powers(kBands, 0.0f);
    // With no frames every band stays 0 instead of dividing by zero.
    for (std::size_t b = 0; b < kBands && !frames.empty(); ++b) {
        powers[b] = static_cast<float>(sums[b] / double(frames.size()));
    }
    return powers;
}

} // namespace vz
