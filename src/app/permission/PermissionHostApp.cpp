#include "app/permission/PermissionHostApp.h"

#include <QGuiApplication>
#include <QIcon>

namespace vz {

PermissionHostApp PermissionHostApp::current() {
    PermissionHostApp app;
    app.displayName = QGuiApplication::applicationDisplayName();
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        app.icon = icon.pixmap(kIconSize, kIconSize)
                       .toImage()
                       .scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return app;
}

} // namespace vz
