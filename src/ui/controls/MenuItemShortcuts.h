#pragma once

#include <QObject>

class QAction;

namespace vz {

// Every menu of the program, Qt's standard ones included (a text field's edit menu writes its items
// as "&Undo\tCtrl+Z"), names its items by their text alone: an item whose text carries its shortcut
// after a tab keeps the text as its name and the shortcut as its shortcut, so a screen reader says
// "Undo" and gives Ctrl+Z as the item's shortcut. The menu shows both as before. One
// application-wide event filter does it as items are added to menus or changed.
class MenuItemShortcuts : public QObject {
    Q_OBJECT

public:
    // Once, after the application object is made; later calls do nothing while it lives.
    static void install();

    // The item's shortcut moved out of its text ("&Undo\tCtrl+Z" becomes "&Undo" with Ctrl+Z as its
    // shortcut). An item without one, or whose shortcut does not read as keys in the language Qt's
    // texts are in, stays as it is.
    static void separateShortcut(QAction& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuItemShortcuts() = default;
};

} // namespace vz
