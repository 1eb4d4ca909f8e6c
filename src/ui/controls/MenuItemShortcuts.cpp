#include "ui/controls/MenuItemShortcuts.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace vz {

void MenuItemShortcuts::install() {
    // One for the application's life; a later application (as in tests) gets its own.
    static QPointer<MenuItemShortcuts> filter;
    if (filter == nullptr && qApp != nullptr) {
        filter = new MenuItemShortcuts();
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

void MenuItemShortcuts::separateShortcut(QAction& action) {
    const QString text = action.text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
        return;
    }
    // Written as Qt writes it, with its translated key names ("Control+Z" in Spanish).
    const QKeySequence keys = QKeySequence::fromString(text.mid(tab + 1), QKeySequence::NativeText);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
        return;
    }
    if (action.shortcut().isEmpty()) {
        // Inert as a shortcut: a context menu's items answer keys only while their menu is open, and
        // the control the menu is for handles the same keys itself.
        action.setShortcut(keys);
    }
    action.setShortcutVisibleInContextMenu(true);
    action.setText(text.left(tab));
}

bool MenuItemShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged) &&
        qobject_cast<QMenu*>(watched) != nullptr) {
        separateShortcut(*static_cast<QActionEvent*>(event)->action());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
