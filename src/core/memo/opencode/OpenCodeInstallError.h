#pragma once

#include <string>

namespace vz {

// Why installing the OpenCode CLI through npm failed. A case with a detail describes itself as a fixed
// sentence ending in ". " followed by the detail, which is a short text the service made (mostly sanitised
// tool output).
class OpenCodeInstallError {
public:
    enum class Case {
        installationFailed,
        npmNotFound,
    };

    static OpenCodeInstallError installationFailed(std::string detail);
    static OpenCodeInstallError npmNotFound();

    Case kind() const { return m_case; }
    // Empty for the cases without a detail.
    const std::string& detail() const { return m_detail; }
    std::string description() const;

    // Same case and, where there is one, canonically equal details.
    friend bool operator==(const OpenCodeInstallError& a, const OpenCodeInstallError& b);

private:
    OpenCodeInstallError(Case kind, std::string detail) : m_case(kind), m_detail(std::move(detail)) {}

    Case m_case;
    std::string m_detail;
};

} // namespace vz
