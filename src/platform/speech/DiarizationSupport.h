#pragma once

#include "core/base/WorkGuard.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vz {

// What the speaker-labelling steps share: the grid of analysis frames, work spread over worker
// threads, and grouping rows around centres.
class DiarizationSupport {
public:
    // One analysis frame.
    static constexpr double kHopSeconds = 0.010;

    // Runs `work(index, worker)` for index 0..count-1 on up to `workers` threads. What a worker
    // throws is thrown again on the calling thread once every worker has ended.
    template <typename Work> static void parallelFor(std::size_t count, int workers, Work work) {
        const auto threads = static_cast<std::size_t>(std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(workers, 1)), 1, std::max<std::size_t>(count, 1)));
        if (threads <= 1) {
            for (std::size_t i = 0; i < count; ++i) {
                work(i, 0);
            }
            return;
        }
        std::atomic<std::size_t> next{0};
        std::mutex failureLock;
        std::exception_ptr failure;
        {
            std::vector<std::jthread> pool;
            for (std::size_t t = 0; t < threads; ++t) {
                pool.emplace_back([&, t] {
                    // A failure ends this worker's share and the others' soon after; the caller's
                    // thread throws it again once all have ended, where the engine's entry reports it.
                    WorkGuard::run(
                        [&] {
                            for (std::size_t i = next++; i < count; i = next++) {
                                work(i, t);
                            }
                        },
                        [&](const std::exception_ptr& thrown) {
                            next = count;
                            const std::lock_guard lock(failureLock);
                            if (!failure) {
                                failure = thrown;
                            }
                        });
                });
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // The whole frames in `seconds`, at most `limit`: a length beyond the audio's means all of it, and
    // never a count too large for its type.
    static std::size_t framesIn(double seconds, std::size_t limit);

    // The frame at which `seconds` falls, rounded; 0 before the start.
    static std::size_t frameAt(double seconds);

    // The index of the centre (`dims` values each, one after the other) nearest to `x`.
    static std::size_t nearestCentre(const float* x, const std::vector<double>& centres, std::size_t dims);

    // Each part's mean of its rows (`dims` values each, row r at data + r * dims) into `centres`, one
    // after the other; a part without rows keeps its centre. False when some part had none.
    static bool centresOfParts(const float* data, const std::vector<std::size_t>& rows,
                               const std::vector<std::size_t>& part, std::size_t dims,
                               std::vector<double>& centres);

    // Rounds of k-means from `centres`: each row to its nearest centre, then each centre to its rows'
    // mean. False when a centre was left without rows in some round.
    static bool refineCentres(const float* data, const std::vector<std::size_t>& rows, std::size_t dims,
                              std::vector<double>& centres, int rounds);
};

} // namespace vz
