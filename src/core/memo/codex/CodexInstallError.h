#pragma once

#include "core/memo/HarnessError.h"

#include <string>
#include <string_view>

namespace vz {

struct CodexInstallErrorTexts {
    using Case = HarnessInstallErrorCase;
    static std::string_view sentence(Case kind);
};

// Why installing the Codex CLI through npm failed.
class CodexInstallError : public HarnessError<CodexInstallErrorTexts> {
public:
    static CodexInstallError installationFailed(std::string detail);
    static CodexInstallError npmNotFound();

private:
    using HarnessError::HarnessError;
};

} // namespace vz
