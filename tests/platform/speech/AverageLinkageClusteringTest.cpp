/*
 * Checks AverageLinkageClustering::build and cut against a slow reference. naiveMergeDistances
 * repeatedly merges the pair of clusters whose mean pairwise Euclidean distance is smallest and
 * records each merge distance. scatteredPoints makes seeded points around four random centres, so
 * merge heights vary in size. The tests compare the merge heights within a relative tolerance and
 * check that each merge only uses clusters made earlier. They also check that cut yields the
 * expected number of groups and that build returns no value when a stop was already requested.
 */
#include "platform/speech/AverageLinkageClustering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
#include <set>
#include <tuple>
#include <random>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The textbook algorithm: merge the closest pair of clusters, average linkage, again and again.
std::vector<double> naiveMergeDistances(const std::vector<float>& points, std::size_t dims) {
    // Points are stored row after row: coordinate c of point i sits at i * dims + c.
    const std::size_t n = points.size() / dims;
    std::vector<std::vector<std::size_t>> clusters(n);
    for (std::size_t i = 0; i < n; ++i) {
        clusters[i] = {i};
    }
    auto pointDistance = [&](std::size_t a, std::size_t b) {
        double sum = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            // Converting to double before subtracting keeps float rounding out of the reference.
            const double x = double(points[a * dims + c]) - points[b * dims + c];
            sum += x * x;
        }
        return std::sqrt(sum);
    };
    std::vector<double> distances;
    // Each pass removes one cluster, so n points give exactly n - 1 recorded distances.
    while (clusters.size() > 1) {
        double best = std::numeric_limits<double>::infinity();
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            for (std::size_t j = i + 1; j < clusters.size(); ++j) {
                double sum = 0;
                for (const auto a : clusters[i]) {
                    for (const auto b : clusters[j]) {
                        sum += pointDistance(a, b);
                    }
                }
                // Average linkage is the mean over all cross pairs; for clusters {0} and {1, 2} it
                // is (d(0,1) + d(0,2)) / 2.
                const double d = sum / double(clusters[i].size() * clusters[j].size());
                // A strict comparison means that, on a tie, the first pair found in (i, j) order
                // wins.
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        distances.push_back(best);
        // bj is always greater than bi, so erasing bj afterwards leaves bi's index unchanged.
        clusters[bi].insert(clusters[bi].end(), clusters[bj].begin(), clusters[bj].end());
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return distances;
}

// Points scattered around a few centres, so the dendrogram has structure at several heights.
std::vector<float> scatteredPoints(std::size_t n, std::size_t dims, unsigned seed) {
    // A fixed seed gives the same points on every call, so build and the reference see identical
    // data.
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> centres(4 * dims);
    for (auto& c : centres) {
        // The centres spread with a deviation of 6 against unit noise around them, so groups sit
        // apart at several scales.
        c = 6.0f * noise(rng);
    }
    std::vector<float> points(n * dims);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t centre = rng() % 4;
        for (std::size_t c = 0; c < dims; ++c) {
            points[i * dims + c] = centres[centre * dims + c] + noise(rng);
        }
    }
    return points;
}

TEST(AverageLinkageClustering, mergesAtTheSameDistancesAsTheTextbookAlgorithm) {
    // The cases range from the smallest input (two points, one merge) to 120 points in 13
    // dimensions.
    for (const auto& [n, dims, seed] : std::vector<std::tuple<std::size_t, std::size_t, unsigned>>{
             {2, 1, 1}, {3, 2, 2}, {17, 3, 3}, {60, 5, 4}, {120, 13, 5}}) {
        SCOPED_TRACE(testing::Message() << n << " points in " << dims << " dimensions");
        const auto points = scatteredPoints(n, dims, seed);
        const auto merges = AverageLinkageClustering::build(points, dims);
        ASSERT_TRUE(merges.has_value());
        const auto expected = naiveMergeDistances(points, dims);
        ASSERT_EQ(merges->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The tolerance grows with the distance: 1e-3 * (1 + d).
            EXPECT_NEAR((*merges)[i].distance, expected[i], 1e-3 * (1 + expected[i])) << "merge " << i;
            // Points are clusters 0 to n - 1 and merge i makes cluster n + i, so merge i may only
            // refer to numbers below n + i.
            EXPECT_LT(std::max((*merges)[i].first, (*merges)[i].second), n + i)
                << "uses a cluster made later";
        }
        // The last merge holds every point.
        EXPECT_EQ(merges->back().size, n);
    }
}

TEST(AverageLinkageClustering, cutMakesTheGroupsOfStoppingAtTheThreshold) {
    const std::size_t n = 80, dims = 4;
    const auto points = scatteredPoints(n, dims, 9);
    const auto merges = AverageLinkageClustering::build(points, dims);
    ASSERT_TRUE(merges.has_value());
    const auto distances = naiveMergeDistances(points, dims);
    for (const std::size_t kept : {1u, 2u, 4u, 10u, 80u}) {
        SCOPED_TRACE(testing::Message() << kept << " clusters");
        // A threshold halfway between the merges that leave `kept` and `kept - 1` clusters.
        const double below = kept == n ? 0.0 : distances[n - kept - 1];
        const double above = kept == 1 ? below + 1 : distances[n - kept];
        const auto ids = AverageLinkageClustering::cut(*merges, n, (below + above) / 2);
        // Ids start at 0, so the largest id plus one is the number of groups.
        EXPECT_EQ(*std::max_element(ids.begin(), ids.end()) + 1, static_cast<int>(kept));
        EXPECT_EQ(ids.front(), 0) << "numbered by first appearance";
    }
    // A threshold below every merge distance applies no merge, so each of the n points gets its
    // own id.
    const auto low = AverageLinkageClustering::cut(*merges, n, -1.0);
    EXPECT_EQ(std::set<int>(low.begin(), low.end()).size(), n);
}

// Made outside the test body: there GCC 12 at -Og takes the new stop source for one that may be used
// before it is built, a false alarm that warnings-as-errors would stop the build on.
std::stop_source stoppedSource() {
    std::stop_source source;
    // The stop is requested before build ever sees the token.
    source.request_stop();
    return source;
}

TEST(AverageLinkageClustering, stopsWhenAsked) {
    const std::stop_source source = stoppedSource();
    // A stopped build returns no value at all, not a partial list of merges.
    EXPECT_FALSE(
        AverageLinkageClustering::build(scatteredPoints(50, 3, 1), 3, source.get_token()).has_value());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
