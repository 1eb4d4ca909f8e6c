#include "app/shell/ApplicationDelegate.h"

namespace vz {

bool ApplicationDelegate::applicationShouldHandleReopen(
    const std::function<void(std::function<void()>)>& post) const {
    if (!requestMainWindow) {
        return true;
    }
    post(requestMainWindow);
    return false;
}

} // namespace vz
