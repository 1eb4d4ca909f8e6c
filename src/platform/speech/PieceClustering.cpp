#include "platform/speech/PieceClustering.h"

#include "platform/speech/AverageLinkageClustering.h"
#include "platform/speech/HalvesSplit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace vz {
namespace {

using Piece = PieceEmbedder::Piece;
using PieceEmbeddings = PieceEmbedder::Embeddings;

// The pieces being grouped, the rows that describe them (`dims` values each), and how far one
// voice lies from itself in this recording, in the rows' units.
struct PieceRows {
    const std::vector<Piece>& pieces;
    const std::vector<float>& embeddings;
    std::size_t dims;
    double voiceScale;
};

// Average linkage compares every piece with every other, so two voices that lie close, each
// spread wide, join below the split distance however many pieces show them apart. Their means
// tell them apart better the more pieces there are: each cluster the cut leaves is split again at
// its top merge while the means of its two parts lie further apart than
// `voiceScale` x (splitMeansOverHalfDistance + splitMeansSpread x sqrt(1/a + 1/b)) for parts of
// a and b pieces. Returns the cluster of each piece.
std::vector<int> splitApartMeans(const std::vector<LinkageMerge>& merges, const PieceRows& rows,
                                 double threshold, const SpeakerDiarizationEngine::ClustererParameters& p) {
    const std::vector<float>& embeddings = rows.embeddings;
    const std::size_t dims = rows.dims;
    const double voiceScale = rows.voiceScale;
    const std::size_t n = merges.size() + 1;
    // Sum of the embeddings under every node of the dendrogram.
    std::vector<double> sums((n + merges.size()) * dims, 0.0);
    std::vector<std::size_t> sizes(n + merges.size(), 1);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < dims; ++c) {
            sums[i * dims + c] = embeddings[i * dims + c];
        }
    }
    for (std::size_t m = 0; m < merges.size(); ++m) {
        const std::size_t node = n + m;
        for (std::size_t c = 0; c < dims; ++c) {
            sums[node * dims + c] = sums[merges[m].first * dims + c] + sums[merges[m].second * dims + c];
        }
        sizes[node] = sizes[merges[m].first] + sizes[merges[m].second];
    }
    auto meanDistance = [&](std::size_t a, std::size_t b) {
        double sum = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            const double x = sums[a * dims + c] / double(sizes[a]) - sums[b * dims + c] / double(sizes[b]);
            sum += x * x;
        }
        return std::sqrt(sum);
    };
    std::vector<std::size_t> roots;
    std::vector<std::size_t> open = {n + merges.size() - 1};
    while (!open.empty()) {
        const std::size_t node = open.back();
        open.pop_back();
        if (node < n) {
            roots.push_back(node);
            continue;
        }
        const auto& merge = merges[node - n];
        bool split = merge.distance > threshold;
        if (!split) {
            const double a = double(sizes[merge.first]);
            const double b = double(sizes[merge.second]);
            const double needed =
                voiceScale * (p.splitMeansOverHalfDistance + p.splitMeansSpread * std::sqrt(1 / a + 1 / b));
            split = std::min(a, b) >= 2 && meanDistance(merge.first, merge.second) > needed;
        }
        if (split) {
            open.push_back(merge.first);
            open.push_back(merge.second);
        } else {
            roots.push_back(node);
        }
    }
    // Label the leaves under each root, numbered by first appearance.
    std::vector<std::size_t> rootOf(n + merges.size(), 0);
    std::vector<bool> isRoot(n + merges.size(), false);
    for (const auto r : roots) {
        isRoot[r] = true;
    }
    for (std::size_t node = n + merges.size(); node-- > 0;) {
        if (isRoot[node]) {
            rootOf[node] = node;
        }
        if (node >= n) {
            const auto& merge = merges[node - n];
            if (!isRoot[merge.first]) {
                rootOf[merge.first] = rootOf[node];
            }
            if (!isRoot[merge.second]) {
                rootOf[merge.second] = rootOf[node];
            }
        }
    }
    std::vector<int> ids(n);
    std::map<std::size_t, int> number;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [it, added] = number.try_emplace(rootOf[i], static_cast<int>(number.size()));
        ids[i] = it->second;
    }
    return ids;
}

// Average-linkage clustering of the pieces cut at a distance relative to how far one voice lies
// from itself in this recording (`voiceScale`), then clusters with a small share of the speech
// folded into their nearest neighbour when they do not stand apart from it. None when stopped.
std::optional<std::vector<int>>
clusterSteadyPieces(const PieceRows& rows, const PieceClustering::Params& params, std::stop_token stop) {
    const std::vector<Piece>& pieces = rows.pieces;
    const std::vector<float>& embeddings = rows.embeddings;
    const std::size_t dims = rows.dims;
    const double voiceScale = rows.voiceScale;
    const double pitchWeight = params.pitchWeight;
    const auto& p = params.clusterer;
    const std::size_t n = pieces.size();
    if (n < 2) {
        return std::vector<int>(n, 0);
    }
    const auto merges = AverageLinkageClustering::build(embeddings, dims, stop);
    if (!merges) {
        return std::nullopt;
    }
    // Too few pieces to tell one voice's spread by: a fixed distance decides.
    constexpr std::size_t kFewPieces = 8;
    const bool few = n < kFewPieces || voiceScale <= 0;
    const double threshold =
        few ? p.fewPiecesDistance : std::max(p.minSplitDistance, p.splitOverHalfDistance * voiceScale);
    const double foldDistance =
        few ? p.fewPiecesDistance : std::max(p.minSplitDistance, p.foldOverHalfDistance * voiceScale);
    auto ids = few ? AverageLinkageClustering::cut(*merges, n, threshold)
                   : splitApartMeans(*merges, rows, threshold, p);
    const auto k = static_cast<std::size_t>(*std::max_element(ids.begin(), ids.end()) + 1);
    std::vector<double> speech(k, 0.0);
    std::vector<std::size_t> size(k, 0);
    std::vector<bool> alive(k, true), kept(k, false);
    double totalSpeech = 0;
    for (std::size_t i = 0; i < n; ++i) {
        speech[static_cast<std::size_t>(ids[i])] += pieces[i].speechSeconds;
        size[static_cast<std::size_t>(ids[i])] += 1;
        totalSpeech += pieces[i].speechSeconds;
    }
    auto distance = [&](std::size_t a, std::size_t b) {
        double sum = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            const double x = double(embeddings[a * dims + c]) - embeddings[b * dims + c];
            sum += x * x;
        }
        return std::sqrt(sum);
    };
    while (true) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        std::size_t small = k;
        std::size_t aliveCount = 0;
        for (std::size_t c = 0; c < k; ++c) {
            aliveCount += alive[c] ? 1 : 0;
            if (alive[c] && !kept[c] && speech[c] < p.foldBelowSpeechShare * totalSpeech &&
                (small == k || speech[c] < speech[small])) {
                small = c;
            }
        }
        if (small == k || aliveCount < 2) {
            break;
        }
        // Average distance from the small cluster's pieces to each other cluster's.
        std::vector<double> between(k, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            if (static_cast<std::size_t>(ids[i]) != small) {
                continue;
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (static_cast<std::size_t>(ids[j]) != small) {
                    between[static_cast<std::size_t>(ids[j])] += distance(i, j);
                }
            }
        }
        std::size_t nearest = k;
        for (std::size_t c = 0; c < k; ++c) {
            if (alive[c] && c != small) {
                between[c] /= double(size[c] * size[small]);
                if (nearest == k || between[c] < between[nearest]) {
                    nearest = c;
                }
            }
        }
        // Mean pitch of the two clusters' pieces, in semitones (the embedding's first value is
        // the piece's pitch in octaves times the pitch weight).
        double pitchGap = 0;
        if (pitchWeight > 0) {
            double small0 = 0, nearest0 = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const auto id = static_cast<std::size_t>(ids[i]);
                small0 += id == small ? embeddings[i * dims] : 0.0;
                nearest0 += id == nearest ? embeddings[i * dims] : 0.0;
            }
            pitchGap = std::abs(small0 / double(size[small]) - nearest0 / double(size[nearest])) /
                       pitchWeight * 12.0;
        }
        // A few seconds are too little to call a speaker: such a cluster is most often stretches
        // where two voices meet, an echo of the room, or one voice's odd moments. In a short
        // recording a few seconds are all some people say, so there the floor is a share.
        const double floorSeconds =
            std::min(p.minSpeakerSpeechSeconds, p.minSpeakerSpeechShare * totalSpeech);
        if (speech[small] >= floorSeconds &&
            (between[nearest] > foldDistance || pitchGap >= p.keepPitchApartSemitones)) {
            kept[small] = true;
            continue;
        }
        for (auto& id : ids) {
            if (static_cast<std::size_t>(id) == small) {
                id = static_cast<int>(nearest);
            }
        }
        size[nearest] += size[small];
        speech[nearest] += speech[small];
        alive[small] = false;
    }
    return ids;
}

// Pieces with little usable speech (a stretch cut short by change points, or one mostly under the
// noise) have means that wander far from their voice: they would form clusters of their own.
// Only the others are clustered; each of these then joins the cluster whose mean lies nearest.
std::optional<std::vector<int>> clusterPieces(const PieceRows& rows, const PieceClustering::Params& params,
                                              std::stop_token stop) {
    const std::vector<Piece>& pieces = rows.pieces;
    const std::vector<float>& embeddings = rows.embeddings;
    const std::size_t dims = rows.dims;
    const auto& p = params.clusterer;
    std::vector<std::size_t> steady;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].speechSeconds >= p.minPieceSpeechSeconds) {
            steady.push_back(i);
        }
    }
    if (steady.size() < 2 || steady.size() == pieces.size()) {
        return clusterSteadyPieces(rows, params, stop);
    }
    std::vector<Piece> chosen;
    std::vector<float> chosenEmbeddings;
    for (const std::size_t i : steady) {
        chosen.push_back(pieces[i]);
        chosenEmbeddings.insert(chosenEmbeddings.end(),
                                embeddings.begin() + static_cast<std::ptrdiff_t>(i * dims),
                                embeddings.begin() + static_cast<std::ptrdiff_t>((i + 1) * dims));
    }
    auto chosenIds = clusterSteadyPieces({chosen, chosenEmbeddings, dims, rows.voiceScale}, params, stop);
    if (!chosenIds) {
        return std::nullopt;
    }
    std::map<int, std::vector<double>> means;
    std::map<int, double> counts;
    for (std::size_t k = 0; k < steady.size(); ++k) {
        auto& mean = means[(*chosenIds)[k]];
        mean.resize(dims, 0.0);
        for (std::size_t c = 0; c < dims; ++c) {
            mean[c] += chosenEmbeddings[k * dims + c];
        }
        counts[(*chosenIds)[k]] += 1;
    }
    for (auto& [id, mean] : means) {
        for (auto& value : mean) {
            value /= counts[id];
        }
    }
    std::vector<int> ids(pieces.size(), -1);
    for (std::size_t k = 0; k < steady.size(); ++k) {
        ids[steady[k]] = (*chosenIds)[k];
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (ids[i] >= 0) {
            continue;
        }
        double best = std::numeric_limits<double>::infinity();
        for (const auto& [id, mean] : means) {
            double sum = 0;
            for (std::size_t c = 0; c < dims; ++c) {
                const double x = embeddings[i * dims + c] - mean[c];
                sum += x * x;
            }
            if (sum < best) {
                best = sum;
                ids[i] = id;
            }
        }
    }
    return ids;
}

// The median of the values that are not negative (negative: unknown); 0 when there are none.
double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Measures the cepstral means of the embeddings (and of the pieces' half differences), the `m`
// values after the pitch, in units of one voice's own covariance in this recording: the
// differences between neighbouring steady pieces of one region that `clusters` gave one speaker
// are one voice against itself. The result is scaled so that the median half distance's part in
// those values stays as it was, which keeps the clusterer's distances in their units. The pitch
// stays as it is: within a region it follows the sentence's melody more than the voice. So do the
// spreads that follow the means: how far a coefficient moves within a piece depends on the few
// sounds in it, and how it differs between neighbouring pieces says little about the voice.
// False, with nothing changed, when there are too few such pairs or a coefficient never moves.
bool whitenByOneVoice(const std::vector<Piece>& pieces, const std::vector<int>& clusters,
                      PieceEmbeddings& embedded, std::size_t m,
                      const SpeakerDiarizationEngine::ClustererParameters& p) {
    std::vector<float>& embeddings = embedded.values;
    std::vector<double>& halfDistances = embedded.halfDistances;
    std::vector<float>& halfDeltas = embedded.halfDeltas;
    const std::size_t dims = embedded.dims;
    std::vector<double> factor(m * m, 0.0);
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].region != pieces[i + 1].region || clusters[i] != clusters[i + 1] ||
            pieces[i].speechSeconds < p.minPieceSpeechSeconds ||
            pieces[i + 1].speechSeconds < p.minPieceSpeechSeconds) {
            continue;
        }
        const float* a = embeddings.data() + i * dims + 1;
        const float* b = a + dims;
        for (std::size_t r = 0; r < m; ++r) {
            for (std::size_t c = 0; c <= r; ++c) {
                factor[r * m + c] += double(a[r] - b[r]) * double(a[c] - b[c]);
            }
        }
        ++pairs;
    }
    if (m == 0 || pairs == 0 || double(pairs) < p.minNeighbourPairs) {
        return false;
    }
    // The lower triangle of the shrunk covariance, then its Cholesky factor in its place.
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c <= r; ++c) {
            factor[r * m + c] *= (r == c ? 1.0 : 1.0 - p.whiteningShrinkage) / double(pairs);
        }
    }
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c <= r; ++c) {
            double sum = factor[r * m + c];
            for (std::size_t k = 0; k < c; ++k) {
                sum -= factor[r * m + k] * factor[c * m + k];
            }
            if (r != c) {
                factor[r * m + c] = sum / factor[c * m + c];
            } else if (sum > 1e-9) {
                factor[r * m + r] = std::sqrt(sum);
            } else {
                return false;
            }
        }
    }
    std::vector<double> solved(m);
    // Solves factor * y = x in place; returns |y|.
    auto whiten = [&](float* x) {
        double norm = 0;
        for (std::size_t r = 0; r < m; ++r) {
            double sum = x[r];
            for (std::size_t k = 0; k < r; ++k) {
                sum -= factor[r * m + k] * solved[k];
            }
            solved[r] = sum / factor[r * m + r];
            norm += solved[r] * solved[r];
        }
        for (std::size_t r = 0; r < m; ++r) {
            x[r] = static_cast<float>(solved[r]);
        }
        return std::sqrt(norm);
    };
    std::vector<double> before(pieces.size(), -1.0), after(pieces.size(), -1.0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (halfDistances[i] >= 0) {
            float* h = halfDeltas.data() + i * dims + 1;
            before[i] = std::sqrt(std::inner_product(h, h + m, h, 0.0));
            after[i] = whiten(h);
        }
    }
    const double whitenedMedian = median(after);
    const double scale = whitenedMedian > 0 ? median(before) / whitenedMedian : 1.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        float* e = embeddings.data() + i * dims;
        whiten(e + 1);
        std::transform(e + 1, e + 1 + m, e + 1, [&](float v) { return static_cast<float>(v * scale); });
        if (halfDistances[i] >= 0) {
            float* h = halfDeltas.data() + i * dims;
            std::transform(h + 1, h + 1 + m, h + 1, [&](float v) { return static_cast<float>(v * scale); });
            halfDistances[i] = std::sqrt(std::inner_product(h, h + dims, h, 0.0));
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<int>> PieceClustering::speakersOf(PieceEmbedder::Result& described,
                                                            const Params& params, std::stop_token stop) {
    const std::vector<Piece>& pieces = described.pieces;
    PieceEmbeddings& embedded = described.embeddings;
    const std::size_t cepstralDims = described.features.dims;
    const auto& clu = params.clusterer;
    const std::size_t dims = embedded.dims;
    auto clusters =
        clusterPieces({pieces, embedded.values, dims, median(embedded.halfDistances)}, params, stop);
    if (!clusters) {
        return std::nullopt;
    }
    if (whitenByOneVoice(pieces, *clusters, embedded, cepstralDims, clu)) {
        clusters =
            clusterPieces({pieces, embedded.values, dims, median(embedded.halfDistances)}, params, stop);
        if (!clusters) {
            return std::nullopt;
        }
    }
    HalvesSplit::split(described, {.clusterer = clu, .speechOverFloorDb = params.speechOverFloorDb},
                       *clusters);
    std::map<int, int> index;
    std::vector<int> speakers(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!index.contains((*clusters)[i])) {
            const int next = static_cast<int>(index.size());
            index[(*clusters)[i]] = next;
        }
        speakers[i] = index[(*clusters)[i]];
    }
    return speakers;
}
} // namespace vz
