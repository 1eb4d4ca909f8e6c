#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace vz {

// One merge of a dendrogram: clusters `first` and `second` joined at `distance` into a cluster of
// `size` items. Items are clusters 0..n-1; the cluster made by merge i is n + i.
struct LinkageMerge {
    std::size_t first = 0;
    std::size_t second = 0;
    double distance = 0;
    std::size_t size = 0;
};

// Average-linkage (UPGMA) agglomerative clustering of points under Euclidean distance, by the
// nearest-neighbour chain: O(n^2) time and one condensed n(n-1)/2 distance matrix, with the same
// dendrogram as merging the closest pair again and again (average linkage is reducible, so the
// merges the chain finds are the same ones, only found in another order).
class AverageLinkageClustering {
public:
    // `points` holds n rows of `dims` values. The merges come back in increasing distance;
    // none when `stop` was requested (checked between merges).
    static std::optional<std::vector<LinkageMerge>> build(std::span<const float> points, std::size_t dims,
                                                          std::stop_token stop = {});

    // Cluster of each item when only merges at or below `threshold` are made, numbered by first
    // appearance.
    static std::vector<int> cut(const std::vector<LinkageMerge>& merges, std::size_t itemCount,
                                double threshold);
};

} // namespace vz
