#pragma once

#include "core/memo/HarnessError.h"

#include <string>
#include <string_view>

namespace vz {

struct OpenCodeInstallErrorTexts {
    using Case = HarnessInstallErrorCase;
    static std::string_view sentence(Case kind);
};

// Why installing the OpenCode CLI through npm failed.
class OpenCodeInstallError : public HarnessError<OpenCodeInstallErrorTexts> {
public:
    static OpenCodeInstallError installationFailed(std::string detail);
    static OpenCodeInstallError npmNotFound();

private:
    using HarnessError::HarnessError;
};

} // namespace vz
