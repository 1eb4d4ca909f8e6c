#pragma once

#include "core/process/ProcessRunning.h"

#include <functional>
#include <mutex>
#include <vector>

namespace vz::test {

// A runner that starts nothing (header only, so the test support library needs no core): it records every
// call and answers with what the test's handler returns. Without a handler every run fails to launch.
class ScriptedProcessRunner : public ProcessRunning {
public:
    struct Call {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::optional<std::string> input;
        std::optional<std::filesystem::path> workingDirectory;
        std::optional<ProcessEnvironment> environment;
        std::optional<double> timeoutSeconds;
    };
    using Reply = std::expected<ProcessResult, ProcessRunnerError>;
    using Handler = std::function<Reply(const Call&)>;

    explicit ScriptedProcessRunner(Handler handler = {}) : m_handler(std::move(handler)) {}

    void setHandler(Handler handler);
    std::vector<Call> calls() const;

    Reply run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              const ProcessRunOptions& options = {}, std::stop_token stopToken = {}) override;

    // Replies for handlers.
    static Reply exits(int code, std::string stdout = {}, std::string stderr = {});

private:
    Reply record(Call call);

    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<Call> m_calls;
};

inline void ScriptedProcessRunner::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

inline std::vector<ScriptedProcessRunner::Call> ScriptedProcessRunner::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

inline ScriptedProcessRunner::Reply ScriptedProcessRunner::run(const std::filesystem::path& executable,
                                                               const std::vector<std::string>& arguments,
                                                               const ProcessRunOptions& options,
                                                               std::stop_token) {
    return record({executable, arguments, options.input, options.workingDirectory, options.environment,
                   options.timeoutSeconds});
}

inline ScriptedProcessRunner::Reply ScriptedProcessRunner::exits(int code, std::string stdout,
                                                                 std::string stderr) {
    ProcessResult result;
    result.exitCode = code;
    result.stdout = std::move(stdout);
    result.stderr = std::move(stderr);
    return result;
}

inline ScriptedProcessRunner::Reply ScriptedProcessRunner::record(Call call) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        handler = m_handler;
    }
    if (!handler) {
        return std::unexpected(ProcessRunnerError::launchFailed("No such file or directory"));
    }
    return handler(call);
}

} // namespace vz::test
