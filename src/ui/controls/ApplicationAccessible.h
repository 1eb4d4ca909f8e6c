#pragma once

#include <QAccessibleObject>

namespace vz {

// The application as Qt tells it, whose children are its windows and, after them, the open popup
// menus that name it as their parent (see MenuAccessible): those that open over no window of the
// program's own, as a tray icon's menu. Qt's leaves every popup out, and a screen reader takes an
// object that its parent does not list for one that is gone.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
};

} // namespace vz
