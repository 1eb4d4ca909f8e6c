#pragma once

#include "core/library/FileStoreError.h"
#include "core/base/FileSystemError.h"
#include "core/json/JsonDecodingError.h"
#include "core/json/JsonEncodingError.h"

#include <optional>
#include <string>
#include <variant>

namespace vz {

// Whatever a library store operation failed with: one of the store's own guards, or the file
// system's or the JSON coder's error passed on unchanged.
class FileStoreFailure {
public:
    using Reason = std::variant<FileStoreError, FileSystemError, JsonDecodingError, JsonEncodingError>;

    FileStoreFailure(FileStoreError error) : m_reason(std::move(error)) {}
    FileStoreFailure(FileSystemError error) : m_reason(std::move(error)) {}
    FileStoreFailure(JsonDecodingError error) : m_reason(std::move(error)) {}
    FileStoreFailure(JsonEncodingError error) : m_reason(std::move(error)) {}

    const Reason& reason() const { return m_reason; }

    // The wrapped error of that type, or null when the failure is of another kind.
    template <typename Error> const Error* as() const { return std::get_if<Error>(&m_reason); }

    // The same failure, after which putting back what had already changed on disk failed too.
    FileStoreFailure withFailedRollback(FileSystemError rollback) && {
        m_failedRollback = std::move(rollback);
        return std::move(*this);
    }
    // Why the store could not undo its earlier step; the error's path names the file that was
    // left where the step had put it.
    const std::optional<FileSystemError>& failedRollback() const { return m_failedRollback; }

    std::string description() const {
        auto text = std::visit([](const auto& error) { return error.description(); }, m_reason);
        if (m_failedRollback) {
            text += " The earlier change could not be undone. " + m_failedRollback->description();
        }
        return text;
    }

    friend bool operator==(const FileStoreFailure&, const FileStoreFailure&) = default;

private:
    Reason m_reason;
    std::optional<FileSystemError> m_failedRollback;
};

} // namespace vz
