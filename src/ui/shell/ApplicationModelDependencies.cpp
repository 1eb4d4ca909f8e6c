#include "ui/shell/ApplicationModelDependencies.h"

#include "app/model/PulseSoundServerMonitoring.h"
#include "ui/permission/PermissionAssistantFactory.h"

namespace vz {

AppModelDependencies applicationModelDependencies() {
    AppModelDependencies dependencies;
    dependencies.soundServerMonitor = std::make_shared<PulseSoundServerMonitoring>();
    dependencies.permissionAssistant = PermissionAssistantFactory::make();
    return dependencies;
}

} // namespace vz
