#pragma once

#include "core/text/CanonicalText.h"

#include <string>
#include <string_view>
#include <utility>

namespace vz {

// What every error of the memo harnesses has in common: one case, an optional detail, and a
// description made of the case's fixed sentence (ending in ". " for a case with a detail)
// followed by the detail unchanged. The detail is a short text the service made, mostly a tool's
// output already sanitised to one line. `Texts` names the cases (`Texts::Case`) and gives each
// its sentence (`Texts::sentence(Case)`).
template <class Texts> class HarnessError {
public:
    using Case = typename Texts::Case;

    Case kind() const { return m_case; }
    // Empty for the cases without a detail.
    const std::string& detail() const { return m_detail; }
    std::string description() const { return std::string(Texts::sentence(m_case)) + m_detail; }

    // Same case and, where there is one, canonically equal details.
    friend bool operator==(const HarnessError& a, const HarnessError& b) {
        return a.m_case == b.m_case && CanonicalText::equal(a.m_detail, b.m_detail);
    }

protected:
    HarnessError(Case kind, std::string detail) : m_case(kind), m_detail(std::move(detail)) {}

private:
    Case m_case;
    std::string m_detail;
};

// The two ways installing an agent tool through npm fails; the sentences name the tool.
enum class HarnessInstallErrorCase {
    installationFailed,
    npmNotFound,
};

} // namespace vz
