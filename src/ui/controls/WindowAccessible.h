#pragma once

#include "ui/controls/PopupListing.h"

#include <QAccessibleWidget>

namespace vz {

// A window of the program (the main window, Settings) as Qt tells a window, whose children are its
// controls and, after them, the popup menus open over it that belong to no menu or menu bar (a
// control's context menu, a picker's list), which name the window as their parent.
class WindowAccessible : public PopupListing<QAccessibleWidget> {
public:
    explicit WindowAccessible(QWidget* window);

    QAccessibleInterface* childAt(int x, int y) const override;
};

} // namespace vz
