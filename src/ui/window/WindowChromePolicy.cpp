#include "ui/window/WindowChromePolicy.h"

namespace vz {

void WindowChromePolicy::apply(QWidget& window, const std::optional<QString>& title) {
    if (title) {
        window.setWindowTitle(*title);
    }
}

} // namespace vz
