#pragma once

#include <QLoggingCategory>

namespace vz {

// The application's one log category, used by the update manager only.
Q_DECLARE_LOGGING_CATEGORY(autoUpdateLog)

} // namespace vz
