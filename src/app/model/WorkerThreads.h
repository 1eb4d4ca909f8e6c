#pragma once

#include "app/base/MainThreadHop.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace vz {

// The background threads of one main-thread object. Each runs its work and hands back the step
// the main thread takes with the result; the step is dropped when the work was stopped or the
// owner is gone. Destroying this stops and joins every thread, so the owner declares it last.
template <class Owner> class WorkerThreads {
public:
    using Step = std::function<void(Owner&)>;
    using Work = std::function<Step(std::stop_token)>;

    explicit WorkerThreads(Owner& owner) : m_owner(&owner) {}
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Main thread only. Requesting a stop on the result cancels the work and drops its step.
    std::stop_source start(Work work) {
        // A finished worker is joined, not stopped: its step may still wait in the event queue,
        // and a stop request would drop it.
        std::erase_if(m_workers, [](Worker& worker) {
            if (!worker.done->load()) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread([owner = m_owner, work = std::move(work), done](std::stop_token stop) {
            Step step = work(stop);
            if (step && !stop.stop_requested()) {
                postToMainThread(owner, [stop, step = std::move(step)](Owner& target) {
                    if (!stop.stop_requested()) {
                        step(target);
                    }
                });
            }
            done->store(true);
        });
        std::stop_source source = thread.get_stop_source();
        m_workers.push_back({std::move(thread), std::move(done)});
        return source;
    }

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    QPointer<Owner> m_owner;
    std::vector<Worker> m_workers;
};

// Stops a running task, if any, and forgets it.
inline void cancelWorkerTask(std::optional<std::stop_source>& task) {
    if (task) {
        task->request_stop();
        task.reset();
    }
}

} // namespace vz
