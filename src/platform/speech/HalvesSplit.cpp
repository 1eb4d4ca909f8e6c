#include "platform/speech/HalvesSplit.h"

#include "platform/speech/DiarizationSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

namespace vz {
namespace {

// n rows of `dims` values, one after the other.
struct Rows {
    const std::vector<float>& values;
    std::size_t n;
    std::size_t dims;
};

// The main direction of the rows other than row `skipped` (n: none skipped), by power iteration from
// `direction`, which it replaces; `mean` gets those rows' mean. False when the rows do not spread.
bool mainDirection(const Rows& rows, std::size_t skipped, int iterations, std::vector<double>& mean,
                   std::vector<double>& direction) {
    const std::vector<float>& values = rows.values;
    const std::size_t n = rows.n;
    const std::size_t dims = rows.dims;
    mean.assign(dims, 0.0);
    const double count = double(skipped < n ? n - 1 : n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < dims && i != skipped; ++c) {
            mean[c] += values[i * dims + c] / count;
        }
    }
    std::vector<double> next(dims);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        std::fill(next.begin(), next.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == skipped) {
                continue;
            }
            double dot = 0;
            for (std::size_t c = 0; c < dims; ++c) {
                dot += (values[i * dims + c] - mean[c]) * direction[c];
            }
            for (std::size_t c = 0; c < dims; ++c) {
                next[c] += dot * (values[i * dims + c] - mean[c]);
            }
        }
        const double norm = std::sqrt(std::inner_product(next.begin(), next.end(), next.begin(), 0.0));
        if (!(norm > 0)) {
            return false;
        }
        std::transform(next.begin(), next.end(), direction.begin(), [&](double x) { return x / norm; });
    }
    return true;
}

// The main direction of all n rows, from a start no row is likely to be orthogonal to.
bool mainDirectionOfAll(const std::vector<float>& rows, std::size_t n, std::size_t dims,
                        std::vector<double>& mean, std::vector<double>& direction) {
    direction.resize(dims);
    for (std::size_t c = 0; c < dims; ++c) {
        direction[c] = 1.0 + 0.1 * double(c);
    }
    return mainDirection({rows, n, dims}, n, 30, mean, direction);
}

// Where values along a line split best in two (a two-means cut leaving at least three on each
// side): the middle of the gap at the cut. None with fewer than six values.
std::optional<double> twoMeansCut(std::vector<double> values) {
    constexpr std::size_t kMinSide = 3;
    const std::size_t n = values.size();
    std::sort(values.begin(), values.end());
    double total = 0, totalSquares = 0;
    for (const double x : values) {
        total += x;
        totalSquares += x * x;
    }
    double bestCost = std::numeric_limits<double>::infinity(), below = 0, belowSquares = 0;
    std::optional<double> cut;
    for (std::size_t k = 1; k < n; ++k) {
        below += values[k - 1];
        belowSquares += values[k - 1] * values[k - 1];
        if (k < kMinSide || n - k < kMinSide) {
            continue;
        }
        const double above = total - below;
        const double cost = belowSquares - below * below / double(k) + (totalSquares - belowSquares) -
                            above * above / double(n - k);
        if (cost < bestCost) {
            bestCost = cost;
            cut = (values[k - 1] + values[k]) / 2;
        }
    }
    return cut;
}

// How far apart two groups of values stand: Welch's t, and their means' distance in pooled
// standard deviations. Zero when a group has fewer than two values.
struct Apartness {
    double t = 0;
    double separation = 0;
};

Apartness apartness(const std::vector<double>& values, const std::vector<bool>& upper) {
    double sum[2] = {0, 0}, squares[2] = {0, 0}, count[2] = {0, 0};
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum[upper[i]] += values[i];
        squares[upper[i]] += values[i] * values[i];
        count[upper[i]] += 1;
    }
    if (count[0] < 2 || count[1] < 2) {
        return {};
    }
    const double lowerMean = sum[0] / count[0], upperMean = sum[1] / count[1];
    const double lowerVariance = std::max(1e-12, squares[0] / count[0] - lowerMean * lowerMean);
    const double upperVariance = std::max(1e-12, squares[1] / count[1] - upperMean * upperMean);
    return {(upperMean - lowerMean) / std::sqrt(lowerVariance / count[0] + upperVariance / count[1]),
            (upperMean - lowerMean) / std::sqrt((lowerVariance + upperVariance) / 2)};
}

// One way of the halves check on one cluster: its pieces grouped by where one half of each lies
// along those halves' main direction (a two-means cut), and the other halves measured along the
// line between the two groups' means. `first`/`second` hold n rows of `dims` values.
struct HalvesCheck {
    Apartness measured;
    std::vector<double> direction;
};

HalvesCheck checkHalves(const std::vector<float>& grouped, const std::vector<float>& measured, std::size_t n,
                        std::size_t dims) {
    HalvesCheck out;
    std::vector<double> mean, v;
    if (!mainDirectionOfAll(grouped, n, dims, mean, v)) {
        return out;
    }
    std::vector<double> along(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < dims; ++c) {
            along[i] += (grouped[i * dims + c] - mean[c]) * v[c];
        }
    }
    const auto cut = twoMeansCut(along);
    if (!cut) {
        return out;
    }
    std::vector<bool> upper(n);
    double upperCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        upper[i] = along[i] > *cut;
        upperCount += upper[i] ? 1 : 0;
    }
    const double lowerCount = double(n) - upperCount;
    out.direction.assign(dims, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double weight = upper[i] ? 1.0 / upperCount : -1.0 / lowerCount;
        for (std::size_t c = 0; c < dims; ++c) {
            out.direction[c] += weight * grouped[i * dims + c];
        }
    }
    const double norm =
        std::sqrt(std::inner_product(out.direction.begin(), out.direction.end(), out.direction.begin(), 0.0));
    if (!(norm > 0)) {
        return out;
    }
    for (auto& x : out.direction) {
        x /= norm;
    }
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = std::inner_product(out.direction.begin(), out.direction.end(),
                                       measured.begin() + static_cast<std::ptrdiff_t>(i * dims), 0.0);
    }
    out.measured = apartness(values, upper);
    return out;
}

// The check of a cluster that may hold two voices whose halves are too noisy to sort: the line
// between them is drawn from whole pieces, which lie far closer to their voice than halves do.
// Each piece is left out of the line it is judged by (the main direction of the others' whole
// embeddings and their two-means cut), grouped by one half and measured by the other, so one
// voice's pieces do not sort themselves along a line they helped to draw. `whole`, `first` and
// `second` hold n rows of `dims` values. Gives both ways' figures, and the pieces' sides along
// the line all of them draw; nothing (no sides) when the check could not be made.
struct LeaveOneOutCheck {
    Apartness ways[2];
    std::vector<bool> upper;
};

LeaveOneOutCheck checkLeavingOneOut(const std::vector<float>& whole, const std::vector<float>& first,
                                    const std::vector<float>& second, std::size_t n, std::size_t dims) {
    LeaveOneOutCheck out;
    std::vector<double> mean, v;
    if (!mainDirectionOfAll(whole, n, dims, mean, v)) {
        return out;
    }
    auto along = [&](const std::vector<float>& rows, std::size_t i, const std::vector<double>& centre,
                     const std::vector<double>& line) {
        double dot = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            dot += (rows[i * dims + c] - centre[c]) * line[c];
        }
        return dot;
    };
    std::vector<double> all(n);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = along(whole, i, mean, v);
    }
    const auto cut = twoMeansCut(all);
    if (!cut) {
        return out;
    }
    out.upper.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.upper[i] = all[i] > *cut;
    }
    // Without one piece the direction moves little: a few iterations from the whole cluster's settle it.
    constexpr int kIterations = 4;
    std::vector<bool> sides[2] = {std::vector<bool>(n), std::vector<bool>(n)};
    std::vector<double> measured[2] = {std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> othersMean, line, others;
    for (std::size_t i = 0; i < n; ++i) {
        line = v;
        if (!mainDirection({whole, n, dims}, i, kIterations, othersMean, line)) {
            return {};
        }
        if (std::inner_product(line.begin(), line.end(), v.begin(), 0.0) < 0) {
            std::transform(line.begin(), line.end(), line.begin(), [](double x) { return -x; });
        }
        others.clear();
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) {
                others.push_back(along(whole, j, othersMean, line));
            }
        }
        const auto othersCut = twoMeansCut(others);
        if (!othersCut) {
            return {};
        }
        const double a = along(first, i, othersMean, line);
        const double b = along(second, i, othersMean, line);
        sides[0][i] = a > *othersCut;
        measured[0][i] = b;
        sides[1][i] = b > *othersCut;
        measured[1][i] = a;
    }
    out.ways[0] = apartness(measured[0], sides[0]);
    out.ways[1] = apartness(measured[1], sides[1]);
    return out;
}

// Two voices that make a cluster larger than any other each hold a good part of it: a few pieces
// standing apart from the rest are one voice's odd moments. A line drawn from fewer pieces than
// `kMinLargeClusterPieces` (as in a short recording) wanders too far to judge one of them by.
constexpr double kMinLargeClusterPart = 0.25;
constexpr std::size_t kMinLargeClusterPieces = 20;

// Two voices close enough for the clustering to join them still differ along some direction. A
// cluster's pieces are grouped by their first halves and the groups measured on the second halves,
// and the other way round: the two halves of a piece are one voice, so the chance groupings of one
// voice do not carry over to the other halves, while two voices' do. A cluster whose other halves
// stand apart by `halvesSplitMinT` (Welch's t) and `halvesSplitMinSeparation` standard deviations
// (the larger of the two ways' figures), and by `halvesSplitWeakerShare` of each the weaker way, is
// split in two along that line, and each part is checked again. In a room or under other people's
// murmur two voices' halves often sort apart less well one way than the other, so the weaker way
// needs less. The halves are compared by their first `checkedDims` values (the pitch and the
// cepstral means): the spreads over half a piece's frames follow the few sounds in it more than
// the voice, and would blur what the means show.
// In a reverberant room two voices can lie too close for halves to sort at all. A cluster with at
// least `largeClusterOverNext` times the pieces of the largest other one most likely holds two of
// them, so it is checked again leaving each piece out (all values, the spreads too): a Welch's t
// of `largeClusterMinT` both ways splits it in two where its whole pieces divide, when each part
// holds a quarter of them or more. Neither way has to show more than that: two voices a room has
// joined often sort only about as well one way as the other. A cluster that outnumbers the largest
// other one by less, but still by `fairlyLargeClusterOverNext` times, is checked the same way and
// split only at `fairlyLargeClusterMinT`: two voices with small shares make a cluster less
// outsized, and one voice that speaks more than the others is not rare. Short recordings, with few
// pieces to each cluster, are left to the halves. When the speech stands less than
// `noisyMeansCheckAboveFloorDb` over the noise floor (`speechOverFloorDb`), the pieces' means alone
// must show the split as well: under loud steady noise a piece's spreads follow how many of its
// frames sink towards the noise, which its words decide, so one talkative voice's pieces can sort
// apart by them while their means do not.
class Splitter {
public:
    Splitter(const PieceEmbedder::Result& described, const HalvesSplit::Params& params,
             std::vector<int>& clusters)
        : m_pieces(described.pieces), m_embeddings(described.embeddings.values),
          m_halfDeltas(described.embeddings.halfDeltas), m_halfDistances(described.embeddings.halfDistances),
          m_dims(described.embeddings.dims), m_checkedDims(described.features.dims + 1),
          m_speechOverFloorDb(params.speechOverFloorDb), m_p(params.clusterer), m_clusters(clusters) {}

    // Every cluster is checked, and each part of a split one again, up to a few splits.
    void run() {
        constexpr int kMaxSplits = 8;
        std::vector<int> open;
        int next = 0;
        for (const int id : m_clusters) {
            next = std::max(next, id + 1);
        }
        for (int id = 0; id < next; ++id) {
            open.push_back(id);
        }
        for (int splits = 0; !open.empty() && splits < kMaxSplits;) {
            const int id = open.back();
            open.pop_back();
            const Cluster cluster = clusterOf(id);
            if (cluster.members.size() < 8) {
                continue;
            }
            auto part = partsByHalves(cluster);
            if (!part) {
                part = partsOfOutsizedCluster(cluster);
            }
            if (!part || !moveNearerPieces(cluster, *part, next)) {
                continue;
            }
            open.push_back(id);
            open.push_back(next);
            ++next;
            ++splits;
        }
    }

private:
    // A cluster's pieces that are checked, and how many the largest other cluster holds.
    struct Cluster {
        int id = 0;
        std::vector<std::size_t> members;
        std::size_t largestOther = 0;
    };

    // Pieces with both halves measured and enough speech.
    bool checked(std::size_t i) const {
        return m_halfDistances[i] >= 0 && m_pieces[i].speechSeconds >= m_p.minPieceSpeechSeconds;
    }

    Cluster clusterOf(int id) const {
        Cluster cluster{id, {}, 0};
        std::map<int, std::size_t> sizes;
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            if (checked(i)) {
                sizes[m_clusters[i]] += 1;
                if (m_clusters[i] == id) {
                    cluster.members.push_back(i);
                }
            }
        }
        for (const auto& [other, size] : sizes) {
            cluster.largestOther = other == id ? cluster.largestOther : std::max(cluster.largestOther, size);
        }
        return cluster;
    }

    // The rows of the members' embeddings (their first `count` values), or of one of their halves.
    std::vector<float> rowsOf(const std::vector<std::size_t>& members, std::size_t count, float half) const {
        std::vector<float> rows(members.size() * count);
        for (std::size_t j = 0; j < members.size(); ++j) {
            for (std::size_t c = 0; c < count; ++c) {
                rows[j * count + c] =
                    m_embeddings[members[j] * m_dims + c] + half * m_halfDeltas[members[j] * m_dims + c];
            }
        }
        return rows;
    }

    // The members' two parts when their halves stand apart: cut along the halves' line at their mean.
    std::optional<std::vector<std::size_t>> partsByHalves(const Cluster& cluster) const {
        const auto& members = cluster.members;
        const std::size_t n = members.size();
        const auto first = rowsOf(members, m_checkedDims, 0.5f);
        const auto second = rowsOf(members, m_checkedDims, -0.5f);
        const auto forward = checkHalves(first, second, n, m_checkedDims);
        const auto backward = checkHalves(second, first, n, m_checkedDims);
        const double weaker = m_p.halvesSplitWeakerShare;
        const bool halvesApart =
            std::max(forward.measured.t, backward.measured.t) >= m_p.halvesSplitMinT &&
            std::max(forward.measured.separation, backward.measured.separation) >=
                m_p.halvesSplitMinSeparation &&
            std::min(forward.measured.t, backward.measured.t) >= weaker * m_p.halvesSplitMinT &&
            std::min(forward.measured.separation, backward.measured.separation) >=
                weaker * m_p.halvesSplitMinSeparation;
        if (!halvesApart) {
            return std::nullopt;
        }
        const auto& line = forward.direction; // over the checked values
        std::vector<double> along(n);
        for (std::size_t j = 0; j < n; ++j) {
            along[j] = std::inner_product(
                line.begin(), line.end(),
                m_embeddings.begin() + static_cast<std::ptrdiff_t>(members[j] * m_dims), 0.0);
        }
        const double middle = std::accumulate(along.begin(), along.end(), 0.0) / double(n);
        std::vector<std::size_t> part(n);
        for (std::size_t j = 0; j < n; ++j) {
            part[j] = along[j] > middle ? 1 : 0;
        }
        return part;
    }

    // The members' two parts when the cluster outnumbers the others enough to be checked leaving
    // each piece out, and its whole pieces divide: where they divide.
    std::optional<std::vector<std::size_t>> partsOfOutsizedCluster(const Cluster& cluster) const {
        const auto& members = cluster.members;
        const std::size_t n = members.size();
        // The t this check must reach: the less a cluster outnumbers the others, the less its
        // size says that it holds two voices.
        const auto outnumbers = [&](double times) {
            return times > 0 && cluster.largestOther > 0 && double(n) >= times * double(cluster.largestOther);
        };
        std::optional<double> minT;
        if (outnumbers(m_p.largeClusterOverNext)) {
            minT = m_p.largeClusterMinT;
        } else if (outnumbers(m_p.fairlyLargeClusterOverNext)) {
            minT = m_p.fairlyLargeClusterMinT;
        }
        if (!minT || n < kMinLargeClusterPieces) {
            return std::nullopt;
        }
        const auto check = checkLeavingOneOut(rowsOf(members, m_dims, 0.0f), rowsOf(members, m_dims, 0.5f),
                                              rowsOf(members, m_dims, -0.5f), n, m_dims);
        const auto upperCount =
            static_cast<std::size_t>(std::count(check.upper.begin(), check.upper.end(), true));
        if (check.upper.empty() || std::min(check.ways[0].t, check.ways[1].t) < *minT ||
            std::min(upperCount, n - upperCount) < kMinLargeClusterPart * double(n)) {
            return std::nullopt;
        }
        if (m_speechOverFloorDb < m_p.noisyMeansCheckAboveFloorDb) {
            const auto means =
                checkLeavingOneOut(rowsOf(members, m_checkedDims, 0.0f), rowsOf(members, m_checkedDims, 0.5f),
                                   rowsOf(members, m_checkedDims, -0.5f), n, m_checkedDims);
            if (means.upper.empty() || std::min(means.ways[0].t, means.ways[1].t) < *minT) {
                return std::nullopt;
            }
        }
        std::vector<std::size_t> part(n);
        for (std::size_t j = 0; j < n; ++j) {
            part[j] = check.upper[j] ? 1 : 0;
        }
        return part;
    }

    // Every piece of the cluster goes to the nearer of the parts' refined means; those of the
    // second part to cluster `next`. False, with nothing moved, when a part came out empty.
    bool moveNearerPieces(const Cluster& cluster, const std::vector<std::size_t>& part, int next) {
        std::vector<double> means(2 * m_dims);
        if (!DiarizationSupport::centresOfParts(m_embeddings.data(), cluster.members, part, m_dims, means) ||
            !DiarizationSupport::refineCentres(m_embeddings.data(), cluster.members, m_dims, means, 9)) {
            return false;
        }
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            if (m_clusters[i] == cluster.id &&
                DiarizationSupport::nearestCentre(m_embeddings.data() + i * m_dims, means, m_dims) == 1) {
                m_clusters[i] = next;
            }
        }
        return true;
    }

    const std::vector<PieceEmbedder::Piece>& m_pieces;
    const std::vector<float>& m_embeddings;
    const std::vector<float>& m_halfDeltas;
    const std::vector<double>& m_halfDistances;
    std::size_t m_dims;
    std::size_t m_checkedDims; // the pitch and the cepstral means
    double m_speechOverFloorDb;
    const SpeakerDiarizationEngine::ClustererParameters& m_p;
    std::vector<int>& m_clusters;
};

} // namespace

void HalvesSplit::split(const PieceEmbedder::Result& described, const Params& params,
                        std::vector<int>& clusters) {
    Splitter(described, params, clusters).run();
}

} // namespace vz
