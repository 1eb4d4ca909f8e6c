#pragma once

#include <QImage>
#include <QString>

namespace vz {

// This application as the permission card names it.
struct PermissionHostApp {
    static constexpr int kIconSize = 48;

    QString displayName;
    // kIconSize × kIconSize, or null when the application has no icon.
    QImage icon;

    // The running application: its display name and window icon.
    static PermissionHostApp current();
};

} // namespace vz
