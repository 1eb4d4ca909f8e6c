/*
 * Converts times to counts and indices on the 10 ms frame grid, and groups rows around centres.
 * nearestCentre assigns one row, centresOfParts recomputes each centre as its rows' mean, and
 * refineCentres alternates the two as rounds of k-means. Centres are one flat vector of `dims`
 * values per centre, so its size divided by `dims` is their count.
 */
#include "platform/speech/DiarizationSupport.h"

#include <cmath>
#include <limits>

namespace vz {

std::size_t DiarizationSupport::framesIn(double seconds, std::size_t limit) {
    const double frames = seconds / kHopSeconds;
    // The negated test sends zero, negative and NaN lengths to 0. The minimum is taken in double
    // before the cast, so a huge length cannot overflow size_t: 2.5 s is 250 frames, or 100 with a
    // limit of 100.
    return !(frames > 0) ? 0 : static_cast<std::size_t>(std::min(frames, double(limit)));
}

std::size_t DiarizationSupport::frameAt(double seconds) {
    // Clamping before the cast keeps a negative time at frame 0 instead of wrapping; 0.0149 s
    // rounds to frame 1.
    return static_cast<std::size_t>(std::max(0.0, std::round(seconds / kHopSeconds)));
}

std::size_t DiarizationSupport::nearestCentre(const float* x, const std::vector<double>& centres,
                                              std::size_t dims) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Only whole centres are visited; on a tie the earlier index wins, and with no centres the
    // result is 0.
    for (std::size_t k = 0; k * dims < centres.size(); ++k) {
        double distance = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            const double x0 = x[c] - centres[k * dims + c];
            // Squared distance is enough for the comparison, so no square root is taken.
            distance += x0 * x0;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

bool DiarizationSupport::centresOfParts(const float* data, const std::vector<std::size_t>& rows,
                                        const std::vector<std::size_t>& part, std::size_t dims,
                                        std::vector<double>& centres) {
    std::vector<double> sums(centres.size(), 0.0);
    std::vector<double> counts(centres.size() / dims, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        counts[part[i]] += 1;
        for (std::size_t c = 0; c < dims; ++c) {
            sums[part[i] * dims + c] += data[rows[i] * dims + c];
        }
    }
    bool every = true;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // An empty part fails the inner condition, so its centre is left as it was rather than
        // divided by a zero count.
        every = every && counts[k] > 0;
        for (std::size_t c = 0; c < dims && counts[k] > 0; ++c) {
            centres[k * dims + c] = sums[k * dims + c] / counts[k];
        }
    }
    return every;
}

bool DiarizationSupport::refineCentres(const float* data, const std::vector<std::size_t>& rows,
                                       std::size_t dims, std::vector<double>& centres, int rounds) {
    std::vector<std::size_t> part(rows.size());
    bool every = true;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            part[i] = nearestCentre(data + rows[i] * dims, centres, dims);
        }
        // The call comes before `every`, so centres are still recomputed in each round after one
        // has reported an empty part.
        every = centresOfParts(data, rows, part, dims, centres) && every;
    }
    return every;
}

} // namespace vz
