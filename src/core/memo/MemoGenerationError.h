#pragma once

#include "core/memo/codex/CodexMemoError.h"
#include "core/base/FileSystemError.h"
#include "core/json/JsonEncodingError.h"
#include "core/memo/opencode/OpenCodeMemoError.h"
#include "core/process/ProcessRunnerError.h"

#include <string>
#include <variant>

namespace vz {

// Whatever a memo service failed with, passed on unchanged so the caller can tell the cases apart
// (and show each in the interface language).
class MemoGenerationError {
public:
    // A failure of no more specific kind, described in one sentence.
    struct Other {
        std::string description;
        friend bool operator==(const Other&, const Other&) = default;
    };

    using Failure = std::variant<CodexMemoError, OpenCodeMemoError, ProcessRunnerError, JsonEncodingError,
                                 FileSystemError, Other>;

    // Implicit on purpose: a service returns `std::unexpected(CodexMemoError::codexNotFound())`.
    MemoGenerationError(CodexMemoError error) : m_failure(std::move(error)) {}
    MemoGenerationError(OpenCodeMemoError error) : m_failure(std::move(error)) {}
    MemoGenerationError(ProcessRunnerError error) : m_failure(std::move(error)) {}
    MemoGenerationError(JsonEncodingError error) : m_failure(std::move(error)) {}
    MemoGenerationError(FileSystemError error) : m_failure(std::move(error)) {}
    MemoGenerationError(Other error) : m_failure(std::move(error)) {}

    static MemoGenerationError other(std::string description) { return Other{std::move(description)}; }

    const Failure& failure() const { return m_failure; }
    // The failure as `T`, or null when it is of another kind.
    template <class T> const T* as() const { return std::get_if<T>(&m_failure); }

    // The English description of the failure it holds.
    std::string description() const;

private:
    Failure m_failure;
};

} // namespace vz
