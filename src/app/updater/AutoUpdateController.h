#pragma once

#include "app/updater/AutoUpdateUpdater.h"

namespace vz {

// Owns an updater; made by the manager when it starts.
class AutoUpdateController {
public:
    virtual ~AutoUpdateController() = default;
    virtual AutoUpdateUpdater& updater() = 0;
};

} // namespace vz
