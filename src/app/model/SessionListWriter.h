#pragma once

#include "core/base/Uuid.h"
#include "core/library/FileStore.h"
#include "core/records/RecordingSession.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vz {

// Writes the library's session list on one thread of its own, in the order the saves were
// asked for, so the main thread never waits for the disk. Each save carries the list as it was
// asked for, its sessions shared and never changed afterwards; a save still waiting when a newer
// one arrives is replaced by it, since only the newest list matters. A session's folder removal
// and the save after it run on the same thread, so no earlier save can write the list back over
// a removal.
//
// Failures are handed to the step's handler on the writer thread; the handler must pass them on
// to wherever they are shown. A step that throws fails like one the disk refused, and the thread
// goes on with the next. Only flush() and the destructor wait.
class SessionListWriter {
public:
    using FailureHandler = std::function<void(const FileStoreFailure&)>;
    // Told on the writer thread how the write of this save's list ended: no failure when it
    // reached the disk. A save replaced by a newer one is told the newer one's result.
    using Completion = std::function<void(const std::optional<FileStoreFailure>& failure)>;
    // A list to save, in its order. The sessions are read on the writer thread: whoever hands one
    // over never changes it again.
    using SessionList = std::vector<std::shared_ptr<const RecordingSession>>;

    explicit SessionListWriter(std::shared_ptr<FileStore> store);
    // Writes whatever is still queued, then ends the thread.
    ~SessionListWriter();

    SessionListWriter(const SessionListWriter&) = delete;
    SessionListWriter& operator=(const SessionListWriter&) = delete;

    void save(SessionList sessions, FailureHandler onFailure, Completion completion = {});
    // Removes the session's folder, then, only when that worked and `sessions` is given, saves
    // the list. The first failure goes to `onFailure`.
    void removeSessionThenSave(const Uuid& sessionId, std::optional<SessionList> sessions,
                               FailureHandler onFailure);
    // Runs `work` on the writer thread after every step asked for so far, in order with the saves
    // and folder removals; `work` hands its own result on. Should it throw, `failed` is told on the
    // writer thread what it threw, and passes that on as the work's failure.
    using Failed = std::function<void(const std::string& cause)>;
    void runInOrder(std::function<void()> work, Failed failed);
    // Waits until every step asked for so far has run.
    void flush();

private:
    struct Step {
        std::optional<Uuid> removedSessionId;
        std::optional<SessionList> sessions;
        FailureHandler onFailure;
        std::vector<Completion> completions;
        std::function<void()> work;
        Failed failed;
    };

    void enqueue(Step step);
    void run();
    void perform(Step& step);
    void performFailed(Step& step, const std::exception_ptr& failure);

    std::shared_ptr<FileStore> m_store;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Step> m_steps;
    bool m_stepRunning = false;
    bool m_stopping = false;
    // Last, so the thread starts after everything it uses exists.
    std::thread m_thread;
};

} // namespace vz
