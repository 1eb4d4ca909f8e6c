#include "platform/speech/AverageLinkageClustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vz {
namespace {

// The upper triangle of a symmetric matrix without its diagonal, row after row.
class CondensedMatrix {
public:
    explicit CondensedMatrix(std::size_t n) : m_values(n < 2 ? 0 : n * (n - 1) / 2), m_rowStart(n) {
        // Row i holds the entries (i, i + 1) ... (i, n - 1).
        for (std::size_t i = 0; i < n; ++i) {
            m_rowStart[i] = i * n - i * (i + 1) / 2;
        }
    }
    float& at(std::size_t i, std::size_t j) {
        if (i > j) {
            std::swap(i, j);
        }
        return m_values[m_rowStart[i] + (j - i - 1)];
    }
    // Row i: its entry for j > i at [j - i - 1], in one piece of memory.
    const float* row(std::size_t i) const { return m_values.data() + m_rowStart[i]; }
    // Entry (i, j) for i < j.
    float before(std::size_t i, std::size_t j) const { return m_values[m_rowStart[i] + (j - i - 1)]; }

private:
    std::vector<float> m_values;
    std::vector<std::size_t> m_rowStart;
};

std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

std::optional<std::vector<LinkageMerge>>
AverageLinkageClustering::build(std::span<const float> points, std::size_t dims, std::stop_token stop) {
    const std::size_t n = dims == 0 ? 0 : points.size() / dims;
    std::vector<LinkageMerge> merges;
    if (n < 2) {
        return merges;
    }
    CondensedMatrix d(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* a = points.data() + i * dims;
        for (std::size_t j = i + 1; j < n; ++j) {
            const float* b = points.data() + j * dims;
            float sum = 0;
            for (std::size_t k = 0; k < dims; ++k) {
                const float x = a[k] - b[k];
                sum += x * x;
            }
            // A distance that overflowed (or came from a point that is not finite) is the
            // largest there is: the chain then still ends in a pair and never reads past a row.
            const float distance = std::sqrt(sum);
            d.at(i, j) = std::isfinite(distance) ? distance : std::numeric_limits<float>::max();
        }
        if ((i & 63) == 0 && stop.stop_requested()) {
            return std::nullopt;
        }
    }
    // Slot i holds one active cluster; `label` is its id in the merges, `size` its item count.
    std::vector<std::size_t> size(n, 1);
    std::vector<std::size_t> label(n);
    std::iota(label.begin(), label.end(), 0);
    std::vector<std::size_t> active(n);
    std::iota(active.begin(), active.end(), 0);
    std::vector<std::size_t> chain;
    merges.reserve(n - 1);
    while (active.size() > 1) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        if (chain.empty()) {
            chain.push_back(active.front());
        }
        while (true) {
            const std::size_t a = chain.back();
            // Ties go to the previous link of the chain, so the chain always ends in a pair.
            std::size_t best = chain.size() >= 2 ? chain[chain.size() - 2] : n;
            float bestDistance = best < n ? d.at(a, best) : std::numeric_limits<float>::infinity();
            // `active` stays sorted: the slots below `a` are read down their columns, the ones
            // above it along a's own row.
            const auto split = std::lower_bound(active.begin(), active.end(), a);
            for (auto it = active.begin(); it != split; ++it) {
                const float distance = d.before(*it, a);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = *it;
                }
            }
            const float* row = d.row(a);
            for (auto it = split + (split != active.end() && *split == a ? 1 : 0); it != active.end(); ++it) {
                const float distance = row[*it - a - 1];
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = *it;
                }
            }
            if (chain.size() >= 2 && best == chain[chain.size() - 2]) {
                chain.pop_back();
                chain.pop_back();
                const std::size_t keep = std::min(a, best);
                const std::size_t gone = std::max(a, best);
                merges.push_back({label[keep], label[gone], double(bestDistance), size[keep] + size[gone]});
                const double wa = double(size[keep]);
                const double wb = double(size[gone]);
                for (const std::size_t k : active) {
                    if (k != keep && k != gone) {
                        d.at(keep, k) =
                            static_cast<float>((wa * d.at(keep, k) + wb * d.at(gone, k)) / (wa + wb));
                    }
                }
                size[keep] += size[gone];
                label[keep] = n + merges.size() - 1; // provisional: relabelled after sorting
                std::erase(active, gone);
                break;
            }
            chain.push_back(best);
        }
    }
    // The chain finds merges out of order; sort them and renumber the clusters they make.
    std::vector<std::size_t> order(merges.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return merges[x].distance < merges[y].distance; });
    std::vector<std::size_t> renamed(n + merges.size());
    std::iota(renamed.begin(), renamed.begin() + static_cast<std::ptrdiff_t>(n), 0);
    std::vector<LinkageMerge> sorted;
    sorted.reserve(merges.size());
    for (const std::size_t i : order) {
        auto merge = merges[i];
        merge.first = renamed[merge.first];
        merge.second = renamed[merge.second];
        if (merge.first > merge.second) {
            std::swap(merge.first, merge.second);
        }
        renamed[n + i] = n + sorted.size();
        sorted.push_back(merge);
    }
    return sorted;
}

std::vector<int> AverageLinkageClustering::cut(const std::vector<LinkageMerge>& merges, std::size_t itemCount,
                                               double threshold) {
    std::vector<std::size_t> parent(itemCount + merges.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < merges.size() && merges[i].distance <= threshold; ++i) {
        parent[merges[i].first] = itemCount + i;
        parent[merges[i].second] = itemCount + i;
    }
    std::vector<int> ids(itemCount);
    std::vector<int> number(parent.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < itemCount; ++i) {
        const std::size_t root = findRoot(parent, i);
        if (number[root] < 0) {
            number[root] = next++;
        }
        ids[i] = number[root];
    }
    return ids;
}

} // namespace vz
