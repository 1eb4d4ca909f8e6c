#pragma once

#include <QAccessibleWidget>

namespace vz {

// A window of the program (the main window, Settings) as Qt tells a window, whose children are its
// controls and, after them, the popup menus open over it that belong to no menu or menu bar (a
// control's context menu, a picker's list): such a menu names the window as its parent (see
// MenuAccessible), and a screen reader takes an object that its parent does not list for one that is
// gone.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
};

} // namespace vz
