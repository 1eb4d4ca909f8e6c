#pragma once

#include <string>

namespace vz {

// Why an OpenCode memo run or model list failed. A case with a detail describes itself as a fixed sentence
// ending in ". " followed by the detail, which is a short text the service made (mostly sanitised tool
// output).
class OpenCodeMemoError {
public:
    enum class Case {
        executionFailed,
        invalidJSON,
        modelCatalogUnavailable,
        opencodeNotFound,
    };

    static OpenCodeMemoError executionFailed(std::string detail);
    static OpenCodeMemoError invalidJSON(std::string detail);
    static OpenCodeMemoError modelCatalogUnavailable(std::string detail);
    static OpenCodeMemoError opencodeNotFound();

    Case kind() const { return m_case; }
    // Empty for the cases without a detail.
    const std::string& detail() const { return m_detail; }
    std::string description() const;

    // Same case and, where there is one, canonically equal details.
    friend bool operator==(const OpenCodeMemoError& a, const OpenCodeMemoError& b);

private:
    OpenCodeMemoError(Case kind, std::string detail) : m_case(kind), m_detail(std::move(detail)) {}

    Case m_case;
    std::string m_detail;
};

} // namespace vz
