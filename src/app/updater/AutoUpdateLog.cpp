#include "app/updater/AutoUpdateLog.h"

namespace vz {

Q_LOGGING_CATEGORY(autoUpdateLog, "VuzadAdoze.auto-update")

} // namespace vz
