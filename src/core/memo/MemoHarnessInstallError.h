#pragma once

#include "core/memo/codex/CodexInstallError.h"
#include "core/memo/opencode/OpenCodeInstallError.h"
#include "core/process/ProcessRunnerError.h"

#include <string>
#include <variant>

namespace vz {

// Whatever installing an agent tool through npm failed with, passed on unchanged so the caller
// can tell the cases apart (and show each in the interface language).
class MemoHarnessInstallError {
public:
    using Failure = std::variant<CodexInstallError, OpenCodeInstallError, ProcessRunnerError>;

    // Implicit on purpose: a service returns `std::unexpected(CodexInstallError::npmNotFound())`.
    MemoHarnessInstallError(CodexInstallError error) : m_failure(std::move(error)) {}
    MemoHarnessInstallError(OpenCodeInstallError error) : m_failure(std::move(error)) {}
    MemoHarnessInstallError(ProcessRunnerError error) : m_failure(std::move(error)) {}

    const Failure& failure() const { return m_failure; }
    // The failure as `T`, or null when it is of another kind.
    template <class T> const T* as() const { return std::get_if<T>(&m_failure); }
    // The English description of the failure it holds.
    std::string description() const;

private:
    Failure m_failure;
};

} // namespace vz
