/*
 * Declares the Codex memo error. CodexMemoErrorTexts names its five cases and their sentences, and
 * CodexMemoError builds on HarnessError with inherited private constructors, so only the named
 * factories can create one.
 */
#pragma once

#include "core/memo/HarnessError.h"

#include <string>
#include <string_view>

namespace vz {

// This policy type is passed to HarnessError, which takes Case and sentence from it.
struct CodexMemoErrorTexts {
    enum class Case {
        notLoggedIn,
        executionFailed,
        invalidJSON,
        modelCatalogUnavailable,
        codexNotFound,
    };
    static std::string_view sentence(Case kind);
};

// Why a Codex memo run, sign-in check or model list failed.
class CodexMemoError : public HarnessError<CodexMemoErrorTexts> {
public:
    static CodexMemoError notLoggedIn(std::string detail);
    static CodexMemoError executionFailed(std::string detail);
    static CodexMemoError invalidJSON(std::string detail);
    static CodexMemoError modelCatalogUnavailable(std::string detail);
    static CodexMemoError codexNotFound();

private:
    using HarnessError::HarnessError;
};

} // namespace vz
