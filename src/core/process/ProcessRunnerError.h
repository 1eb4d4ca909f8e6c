#pragma once

#include <string>

namespace vz {

// Why a run produced no result. A child that exits non-zero is not an error of the runner.
class ProcessRunnerError {
public:
    enum class Case {
        launchFailed, // nothing was started; detail is the C library's message
        timedOut,     // the child was killed after `timeoutSeconds`
        cancelled,    // the caller's stop token asked the run to stop
    };

    static ProcessRunnerError launchFailed(std::string message);
    static ProcessRunnerError timedOut(double seconds);
    static ProcessRunnerError cancelled();

    Case kind() const { return m_case; }
    const std::string& detail() const { return m_detail; }
    double timeoutSeconds() const { return m_timeoutSeconds; }

    std::string description() const;

private:
    ProcessRunnerError(Case kind, std::string detail, double seconds)
        : m_case(kind), m_detail(std::move(detail)), m_timeoutSeconds(seconds) {}

    Case m_case;
    std::string m_detail;
    double m_timeoutSeconds = 0;
};

} // namespace vz
