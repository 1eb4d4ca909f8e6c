#include "platform/speech/MfccExtractor.h"

#include <cmath>
#include <numbers>

namespace vz {
namespace {

double hzToMel(double hz) {
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}
double melToHz(double mel) {
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

} // namespace

MfccExtractor::MfccExtractor(std::size_t coefficients) : m_coefficients(coefficients) {
    const double pi = std::numbers::pi;
    m_window.resize(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i) {
        m_window[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * pi * double(i) / double(kFrame - 1)));
    }
    const double lowMel = hzToMel(60.0);
    const double highMel = hzToMel(7600.0);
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
            if (x > edges[b] && x <= edges[b + 1]) {
                w = (x - edges[b]) / (edges[b + 1] - edges[b]);
            } else if (x > edges[b + 1] && x < edges[b + 2]) {
                w = (edges[b + 2] - x) / (edges[b + 2] - edges[b + 1]);
            }
            if (w > 0) {
                m_bands[b].emplace_back(bin, static_cast<float>(w));
            }
        }
    }
    m_dct.resize(m_coefficients * kBands);
    for (std::size_t c = 0; c < m_coefficients; ++c) {
        for (std::size_t b = 0; b < kBands; ++b) {
            m_dct[c * kBands + b] =
                static_cast<float>(std::cos(pi * double(c) * (double(b) + 0.5) / double(kBands)));
        }
    }
    m_twiddles.resize(kFft / 2);
    for (std::size_t k = 0; k < kFft / 2; ++k) {
        m_twiddles[k] = std::polar(1.0f, static_cast<float>(-2 * pi * double(k) / double(kFft)));
    }
    m_bitReverse.resize(kFft);
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < kFft) {
        ++bits;
    }
    for (std::size_t i = 0; i < kFft; ++i) {
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        m_bitReverse[i] = r;
    }
}

void MfccExtractor::fft(std::vector<std::complex<float>>& data) const {
    for (std::size_t i = 0; i < kFft; ++i) {
        if (i < m_bitReverse[i]) {
            std::swap(data[i], data[m_bitReverse[i]]);
        }
    }
    for (std::size_t size = 2; size <= kFft; size *= 2) {
        const std::size_t half = size / 2;
        const std::size_t step = kFft / size;
        for (std::size_t start = 0; start < kFft; start += size) {
            for (std::size_t k = 0; k < half; ++k) {
                const auto t = m_twiddles[k * step] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}

void MfccExtractor::cepstra(std::span<const float> power, float* target, std::vector<float>& logBands) const {
    for (std::size_t b = 0; b < kBands; ++b) {
        float energy = 0;
        for (const auto& [bin, weight] : m_bands[b]) {
            energy += power[bin] * weight;
        }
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
    const std::vector<unsigned char> all(lastFrame > firstFrame ? lastFrame - firstFrame : 0, 1);
    compute(samples, firstFrame, lastFrame, all, out);
}

void MfccExtractor::compute(std::span<const float> samples, std::size_t firstFrame, std::size_t lastFrame,
                            std::span<const unsigned char> wanted, std::vector<float>& out) const {
    std::vector<std::size_t> frames;
    for (std::size_t frame = firstFrame; frame < lastFrame; ++frame) {
        if (wanted[frame - firstFrame]) {
            frames.push_back(frame);
        }
    }
    std::vector<std::complex<float>> buffer(kFft);
    std::vector<float> powerA(kFft / 2 + 1), powerB(kFft / 2 + 1);
    std::vector<float> logBands(kBands);
    auto windowed = [&](std::size_t frame, std::size_t i) {
        const std::size_t s = frame * kHop + i;
        return (i < kFrame && s < samples.size()) ? samples[s] * m_window[i] : 0.0f;
    };
    // Two real frames share one complex transform: one as the real part, one as the imaginary,
    // taken apart again by the symmetry of real signals' spectra.
    for (std::size_t k = 0; k < frames.size(); k += 2) {
        const std::size_t a = frames[k];
        const bool paired = k + 1 < frames.size();
        const std::size_t b = paired ? frames[k + 1] : a;
        for (std::size_t i = 0; i < kFft; ++i) {
            buffer[i] = {windowed(a, i), paired ? windowed(b, i) : 0.0f};
        }
        fft(buffer);
        for (std::size_t bin = 0; bin <= kFft / 2; ++bin) {
            const auto z = buffer[bin];
            const auto mirror = std::conj(buffer[(kFft - bin) % kFft]);
            powerA[bin] = std::norm(0.5f * (z + mirror));
            powerB[bin] = std::norm(0.5f * (z - mirror));
        }
        cepstra(powerA, out.data() + (a - firstFrame) * m_coefficients, logBands);
        if (paired) {
            cepstra(powerB, out.data() + (b - firstFrame) * m_coefficients, logBands);
        }
    }
}

} // namespace vz
