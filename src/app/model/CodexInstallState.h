#pragma once

#include <string>

namespace vz {

// The state of an agent tool's install; one type serves both harnesses.
class CodexInstallState {
public:
    enum class Case {
        idle,
        installing,
        succeeded,
        failed,
    };

    CodexInstallState() = default;
    static CodexInstallState idle() { return {}; }
    static CodexInstallState installing() { return CodexInstallState(Case::installing, {}); }
    static CodexInstallState succeeded() { return CodexInstallState(Case::succeeded, {}); }
    static CodexInstallState failed(std::string message) {
        return CodexInstallState(Case::failed, std::move(message));
    }

    Case kind() const { return m_case; }
    // The failure text of `failed`; empty otherwise.
    const std::string& failureMessage() const { return m_failureMessage; }

    friend bool operator==(const CodexInstallState&, const CodexInstallState&) = default;

private:
    CodexInstallState(Case kind, std::string message) : m_case(kind), m_failureMessage(std::move(message)) {}

    Case m_case = Case::idle;
    std::string m_failureMessage;
};

} // namespace vz
