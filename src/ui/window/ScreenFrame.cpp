#include "ui/window/ScreenFrame.h"

#include <QGuiApplication>

namespace vz {

std::optional<QRect> globalFrame(const QWidget& widget) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return std::nullopt;
    }
    if (!widget.isVisible() || widget.window()->windowHandle() == nullptr || widget.window()->isMinimized()) {
        return std::nullopt;
    }
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

} // namespace vz
