#pragma once

#include "app/base/BackgroundWorkers.h"

#include <QPointer>

#include <optional>
#include <stop_token>
#include <utility>

namespace vz {

// The background threads of one main-thread object that always hands its steps to itself: the
// owner's own set of BackgroundWorkers. Destroying this stops and joins every thread, so the
// owner declares it last.
template <class Owner> class WorkerThreads {
public:
    using Step = typename BackgroundWorkers<Owner>::Step;
    using Work = typename BackgroundWorkers<Owner>::Work;
    using Failed = typename BackgroundWorkers<Owner>::Failed;

    explicit WorkerThreads(Owner& owner) : m_owner(&owner) {}

    // Main thread only. Requesting a stop on the result cancels the work and drops its step; a
    // work that throws is reported by the step `failed` makes (see BackgroundWorkers::start).
    std::stop_source start(Work work, Failed failed) {
        return m_workers.start(m_owner, std::move(work), std::move(failed));
    }
    // Main thread only. See BackgroundWorkers::idle.
    bool idle() const { return m_workers.idle(); }

private:
    QPointer<Owner> m_owner;
    BackgroundWorkers<Owner> m_workers;
};

// Stops a running task, if any, and forgets it.
inline void cancelWorkerTask(std::optional<std::stop_source>& task) {
    if (task) {
        task->request_stop();
        task.reset();
    }
}

} // namespace vz
