/*
 * Declares the OpenCode memo error: the case enumeration and its sentence lookup form the texts
 * policy HarnessError is instantiated with. The inherited constructor is private, so the public
 * factories are the only way to build one.
 */
#pragma once

#include "core/memo/HarnessError.h"

#include <string>
#include <string_view>

namespace vz {

struct OpenCodeMemoErrorTexts {
    // A new case also needs a sentence in OpenCodeMemoErrorTexts::sentence; without one it gets
    // the empty fallback.
    enum class Case {
        executionFailed,
        invalidJSON,
        modelCatalogUnavailable,
        opencodeNotFound,
    };
    static std::string_view sentence(Case kind);
};

// Why an OpenCode memo run or model list failed.
class OpenCodeMemoError : public HarnessError<OpenCodeMemoErrorTexts> {
public:
    static OpenCodeMemoError executionFailed(std::string detail);
    static OpenCodeMemoError invalidJSON(std::string detail);
    static OpenCodeMemoError modelCatalogUnavailable(std::string detail);
    static OpenCodeMemoError opencodeNotFound();

private:
    using HarnessError::HarnessError;
};

} // namespace vz
