#pragma once

#include <string>

namespace vz {

// Why a Codex memo run, sign-in check or model list failed. A case with a detail describes itself as a fixed
// sentence ending in ". " followed by the detail, which is a short text the service made (mostly sanitised
// tool output).
class CodexMemoError {
public:
    enum class Case {
        notLoggedIn,
        executionFailed,
        invalidJSON,
        modelCatalogUnavailable,
        codexNotFound,
    };

    static CodexMemoError notLoggedIn(std::string detail);
    static CodexMemoError executionFailed(std::string detail);
    static CodexMemoError invalidJSON(std::string detail);
    static CodexMemoError modelCatalogUnavailable(std::string detail);
    static CodexMemoError codexNotFound();

    Case kind() const { return m_case; }
    // Empty for the cases without a detail.
    const std::string& detail() const { return m_detail; }
    std::string description() const;

    // Same case and, where there is one, canonically equal details.
    friend bool operator==(const CodexMemoError& a, const CodexMemoError& b);

private:
    CodexMemoError(Case kind, std::string detail) : m_case(kind), m_detail(std::move(detail)) {}

    Case m_case;
    std::string m_detail;
};

} // namespace vz
