/*
 * Describes an install failure by visiting the variant and returning the held error's own
 * description().
 */
#include "core/memo/MemoHarnessInstallError.h"

namespace vz {

std::string MemoHarnessInstallError::description() const {
    return std::visit([](const auto& error) { return error.description(); }, m_failure);
}

} // namespace vz
