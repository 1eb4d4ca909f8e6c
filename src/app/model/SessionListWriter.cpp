#include "app/model/SessionListWriter.h"

#include "core/base/WorkGuard.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace vz {
namespace {

// What a save that threw failed with, in the store's own terms: a file-system error as it came,
// anything else as a write that did not happen.
FileStoreFailure thrownFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::filesystem::filesystem_error& error) {
        return FileSystemError(FileSystemError::Operation::write, error.path1(), error.code());
    } catch (const std::bad_alloc&) {
        return FileSystemError(FileSystemError::Operation::write, {},
                               std::make_error_code(std::errc::not_enough_memory));
    } catch (...) {
        return FileSystemError(FileSystemError::Operation::write, {},
                               std::make_error_code(std::errc::io_error));
    }
}

} // namespace

SessionListWriter::SessionListWriter(std::shared_ptr<FileStore> store)
    : m_store(std::move(store)), m_thread([this] { run(); }) {}

SessionListWriter::~SessionListWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SessionListWriter::save(SessionList sessions, FailureHandler onFailure, Completion completion) {
    std::unique_lock lock(m_mutex);
    if (!m_steps.empty() && !m_steps.back().removedSessionId && !m_steps.back().work) {
        m_steps.back().sessions = std::move(sessions);
        m_steps.back().onFailure = std::move(onFailure);
        if (completion) {
            m_steps.back().completions.push_back(std::move(completion));
        }
        return;
    }
    lock.unlock();
    Step step{std::nullopt, std::move(sessions), std::move(onFailure), {}};
    if (completion) {
        step.completions.push_back(std::move(completion));
    }
    enqueue(std::move(step));
}

void SessionListWriter::removeSessionThenSave(const Uuid& sessionId, std::optional<SessionList> sessions,
                                              FailureHandler onFailure) {
    enqueue(Step{sessionId, std::move(sessions), std::move(onFailure), {}});
}

void SessionListWriter::runInOrder(std::function<void()> work, Failed failed) {
    Step step;
    step.work = std::move(work);
    step.failed = std::move(failed);
    enqueue(std::move(step));
}

void SessionListWriter::flush() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_steps.empty() && !m_stepRunning; });
}

void SessionListWriter::enqueue(Step step) {
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    m_wake.notify_one();
}

void SessionListWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_steps.empty(); });
        if (m_steps.empty()) {
            return; // stopping with nothing left to write
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        m_stepRunning = true;
        lock.unlock();
        WorkGuard::run([&] { perform(step); },
                       [&](const std::exception_ptr& failure) { performFailed(step, failure); });
        lock.lock();
        m_stepRunning = false;
        if (m_steps.empty()) {
            m_idle.notify_all();
        }
    }
}

void SessionListWriter::performFailed(Step& step, const std::exception_ptr& failure) {
    if (step.work) {
        if (step.failed) {
            step.failed(WorkGuard::describe(failure));
        }
        return;
    }
    const FileStoreFailure failed = thrownFailure(failure);
    if (step.onFailure) {
        step.onFailure(failed);
    }
    for (const auto& completion : step.completions) {
        completion(failed);
    }
}

void SessionListWriter::perform(Step& step) {
    if (step.work) {
        step.work();
        return;
    }
    std::optional<FileStoreFailure> failure;
    if (step.removedSessionId) {
        if (auto removed = m_store->deleteSessionData(*step.removedSessionId); !removed) {
            if (step.onFailure) {
                step.onFailure(removed.error());
            }
            step.sessions.reset();
        }
    }
    if (step.sessions) {
        std::vector<RecordingSession> sessions;
        sessions.reserve(step.sessions->size());
        for (const auto& session : *step.sessions) {
            sessions.push_back(*session);
        }
        auto saved = m_store->saveSessions(sessions);
        if (!saved) {
            failure = saved.error();
            if (step.onFailure) {
                step.onFailure(saved.error());
            }
        }
    }
    for (const auto& completion : step.completions) {
        completion(failure);
    }
}

} // namespace vz
