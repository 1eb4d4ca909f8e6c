/*
 * Describes a memo generation failure by visiting its variant. Other carries its sentence as a
 * field, while every other kind supplies its own description().
 */
#include "core/memo/MemoGenerationError.h"

namespace vz {

namespace {

// As a non-template overload, this one is chosen over the template for Other.
std::string describe(const MemoGenerationError::Other& other) {
    return other.description;
}

template <class Error> std::string describe(const Error& error) {
    return error.description();
}

} // namespace

std::string MemoGenerationError::description() const {
    return std::visit([](const auto& error) { return describe(error); }, m_failure);
}

} // namespace vz
