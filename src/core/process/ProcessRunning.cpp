/*
 * Adds a time-out to a run that takes only a stop token. The run executes on a worker thread while
 * the caller waits on a condition variable for up to the limit. When the limit passes, the run's
 * own stop source is triggered and the worker is joined before the error is returned. The options
 * overload picks the timed or untimed form depending on whether timeoutSeconds is set.
 */
#include "core/process/ProcessRunning.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vz {

std::expected<ProcessResult, ProcessRunnerError> ProcessRunning::run(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::optional<std::string>& input, const std::optional<std::filesystem::path>& workingDirectory,
    const std::optional<ProcessEnvironment>& environment, double timeoutSeconds, std::stop_token stopToken) {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<std::expected<ProcessResult, ProcessRunnerError>> outcome;

    std::stop_source runStop;
    // Forwarding the caller's stop into runStop lets either the caller or the time-out stop the
    // worker through one token.
    std::stop_callback forwardCallerStop(stopToken, [&runStop] { runStop.request_stop(); });

    // The worker is declared after mutex, finished and outcome, so its join on destruction runs
    // before the objects it writes to go away.
    std::jthread worker([&, token = runStop.get_token()] {
        auto result = run(executable, arguments, input, workingDirectory, environment, token);
        std::lock_guard lock(mutex);
        outcome = std::move(result);
        finished.notify_all();
    });

    bool timedOut = false;
    {
        std::unique_lock lock(mutex);
        // A limit of zero or less becomes a zero wait: the predicate is checked once, and a run
        // not finished by then counts as timed out.
        const auto limit = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0);
        timedOut = !finished.wait_for(lock, limit, [&] { return outcome.has_value(); });
    }
    if (timedOut) {
        // Stop the run and wait for it, so the child is gone before the failure is reported.
        runStop.request_stop();
        worker.join();
        // When the caller's stop also came, the run reports cancellation rather than a time-out.
        if (stopToken.stop_requested()) {
            return std::unexpected(ProcessRunnerError::cancelled());
        }
        return std::unexpected(ProcessRunnerError::timedOut(timeoutSeconds));
    }
    worker.join();
    // The predicate held, so outcome is set; joining first makes sure the worker is done with it.
    return std::move(*outcome);
}

std::expected<ProcessResult, ProcessRunnerError>
ProcessRunning::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& input,
                    const std::optional<std::filesystem::path>& workingDirectory,
                    const std::optional<ProcessEnvironment>& environment, const ProcessRunOptions& options,
                    std::stop_token stopToken) {
    if (options.timeoutSeconds) {
        return run(executable, arguments, input, workingDirectory, environment, *options.timeoutSeconds,
                   std::move(stopToken));
    }
    return run(executable, arguments, input, workingDirectory, environment, std::move(stopToken));
}

} // namespace vz
