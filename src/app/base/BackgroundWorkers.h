#pragma once

#include "app/base/MainThreadHop.h"
#include "core/base/WorkGuard.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vz {

// The worker threads of one object of the main thread. Each work runs on a thread of its own and
// hands back a step that the main thread runs with the object; the step is dropped when the work
// was stopped or the object is gone. Destroying the set stops and joins every worker, so the
// owner declares it after everything the works use.
template <class Target> class BackgroundWorkers {
public:
    using Step = std::function<void(Target&)>;
    using Work = std::function<Step(std::stop_token)>;
    // The step that reports a work that threw (whatever it threw, in words) as that work's
    // failure, the way the owner reports the work's own errors. It must not throw.
    using Failed = std::function<Step(const std::string& cause)>;

    BackgroundWorkers() = default;
    BackgroundWorkers(const BackgroundWorkers&) = delete;
    BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;

    // Made on the main thread, where `guard`'s object lives. Requesting a stop of the returned
    // source cancels the work and drops its step. Whatever the work throws ends the work, never
    // the program: `failed` makes the step that reports it.
    std::stop_source start(const QPointer<Target>& guard, Work work, Failed failed) {
        // A finished worker is joined, not stopped: its step may still wait in the event queue,
        // and a stop request would drop it.
        std::erase_if(m_workers, [](auto& worker) {
            if (!worker.second->load()) {
                return false;
            }
            worker.first.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::jthread worker(
            [guard, work = std::move(work), failed = std::move(failed), done](std::stop_token stop) {
                Step step = WorkGuard::run([&] { return work(stop); },
                                           [&](const std::exception_ptr& failure) {
                                               const std::string cause = WorkGuard::describe(failure);
                                               return failed ? failed(cause) : Step();
                                           });
                if (step && !stop.stop_requested()) {
                    postToMainThread(guard, [stop, step = std::move(step)](Target& target) {
                        if (!stop.stop_requested()) {
                            step(target);
                        }
                    });
                }
                done->store(true);
            });
        std::stop_source source = worker.get_stop_source();
        m_workers.emplace_back(std::move(worker), std::move(done));
        return source;
    }

    // Main thread only. Every worker has ended, a stopped one too; the step a worker handed back
    // is in the event queue by then, but may not have run yet.
    bool idle() const {
        return std::all_of(m_workers.begin(), m_workers.end(),
                           [](const auto& worker) { return worker.second->load(); });
    }

private:
    std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> m_workers;
};

} // namespace vz
