#include "ui/controls/MenuBarAltTap.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>

#include <utility>

namespace vz {

void MenuBarAltTap::install(QMenuBar& menuBar) {
    new MenuBarAltTap(menuBar);
}

MenuBarAltTap::MenuBarAltTap(QMenuBar& menuBar) : QObject(&menuBar), m_menuBar(&menuBar) {
    qApp->installEventFilter(this);
}

bool MenuBarAltTap::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) {
        return false;
    }
    // The question goes to what has the keyboard first, then up to the window, where the menu bar listens
    // (on the way up Qt no longer marks it as the window system's): stopped at the first, it reaches the
    // menu bar nowhere.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget == nullptr || watched != QGuiApplication::focusObject() || m_menuBar == nullptr ||
        widget->window() != m_menuBar->window()) {
        return false;
    }
    if (event->spontaneous()) {
        m_asked = true;
        return false;
    }
    if (!std::exchange(m_asked, false)) {
        return false;
    }
    // Taken, as a control that wants the key takes it: no shortcut runs, and the press goes on.
    event->accept();
    return true;
}

} // namespace vz
