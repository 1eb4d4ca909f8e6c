/*
 * Converts the wrapper errors that services return into the single error they carry, and describes
 * whichever error is held.
 */
#include "app/model/AppError.h"

namespace vz {

namespace {

// std::visit turns each alternative of the wrapper's variant into the matching Failure
// alternative, so every alternative must be one of Failure's types.
template <class Variant> AppError::Failure unwrap(const Variant& failure) {
    return std::visit([](const auto& error) -> AppError::Failure { return error; }, failure);
}

} // namespace

AppError::AppError(const MemoGenerationError& error) : m_failure(unwrap(error.failure())) {}

AppError::AppError(const MemoHarnessInstallError& error) : m_failure(unwrap(error.failure())) {}

AppError::AppError(const FileStoreFailure& error) : m_failure(unwrap(error.reason())) {}

AppError::AppError(const SpeechProcessingFailure& error)
    : m_failure(error.engineError() != nullptr ? Failure(*error.engineError())
                                               : Failure(*error.processingError())) {}

std::string AppError::description() const {
    return std::visit(
        [](const auto& error) -> std::string {
            // Other keeps its text in a field, while every other error supplies description().
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, Other>) {
                return error.description;
            } else {
                return error.description();
            }
        },
        m_failure);
}

} // namespace vz
