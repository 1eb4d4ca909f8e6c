#include "ui/shell/ApplicationModelDependencies.h"

#include "app/model/PulseSoundServerMonitoring.h"
#include "ui/permission/PermissionAssistantFactory.h"

namespace vz {

AppModelDependencies applicationModelDependencies() {
    AppModelDependencies dependencies;
    dependencies.readiness.soundServerMonitor = std::make_shared<PulseSoundServerMonitoring>();
    dependencies.readiness.permissionAssistant = PermissionAssistantFactory::make();
    return dependencies;
}

} // namespace vz
