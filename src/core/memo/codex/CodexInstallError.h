#pragma once

#include <string>

namespace vz {

// Why installing the Codex CLI through npm failed. A case with a detail describes itself as a fixed sentence
// ending in ". " followed by the detail, which is a short text the service made (mostly sanitised tool
// output).
class CodexInstallError {
public:
    enum class Case {
        installationFailed,
        npmNotFound,
    };

    static CodexInstallError installationFailed(std::string detail);
    static CodexInstallError npmNotFound();

    Case kind() const { return m_case; }
    // Empty for the cases without a detail.
    const std::string& detail() const { return m_detail; }
    std::string description() const;

    // Same case and, where there is one, canonically equal details.
    friend bool operator==(const CodexInstallError& a, const CodexInstallError& b);

private:
    CodexInstallError(Case kind, std::string detail) : m_case(kind), m_detail(std::move(detail)) {}

    Case m_case;
    std::string m_detail;
};

} // namespace vz
