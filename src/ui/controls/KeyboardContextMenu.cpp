#include "ui/controls/KeyboardContextMenu.h"

#include "ui/controls/KeyboardMenuFocus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

namespace vz {

namespace {

bool isMenuKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

} // namespace

void KeyboardContextMenu::install() {
    // One for the application's life; a later application (as in tests) gets its own.
    static QPointer<KeyboardContextMenu> filter;
    if (filter == nullptr && qApp != nullptr) {
        filter = new KeyboardContextMenu();
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

bool KeyboardContextMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A window's key press reaches its focus widget next, as a widget's key press.
        if (watched->isWidgetType()) {
            return deliverKey(*static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
        }
        break;
    case QEvent::ContextMenu:
        if (watched->isWidgetType()) {
            return deliverRequest(*static_cast<QWidget*>(watched), *static_cast<QContextMenuEvent*>(event));
        }
        break;
    case QEvent::Show:
        if (m_requests > 0) {
            if (auto* menu = qobject_cast<QMenu*>(watched); menu != nullptr && menu->isWindow()) {
                adopt(*menu);
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool KeyboardContextMenu::deliverKey(QWidget& receiver, QKeyEvent& event) {
    if (m_deliveringKey || !isMenuKey(event) || &receiver != QApplication::focusWidget() ||
        QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    // The control and its holders see the key first; one with a use of its own for it keeps it.
    const QPointer<QWidget> control(&receiver);
    {
        const QScopedValueRollback delivering(m_deliveringKey, true);
        QCoreApplication::sendEvent(&receiver, &event);
    }
    // Where the window system turns the menu key into a request itself, that request has opened the
    // menu already, which now has the keyboard.
    if (!event.isAccepted() && control != nullptr && control->isEnabled() &&
        QApplication::activePopupWidget() == nullptr) {
        const QPoint position = control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, position, control->mapToGlobal(position),
                                  event.modifiers());
        QCoreApplication::sendEvent(control, &request);
    }
    event.accept();
    return true;
}

bool KeyboardContextMenu::deliverRequest(QWidget& receiver, QContextMenuEvent& event) {
    if (m_requests > 0 || event.reason() != QContextMenuEvent::Keyboard) {
        return false;
    }
    // Delivered here, to the control and on to its holders as Qt does, so that the menus shown meanwhile
    // are known to be the request's.
    m_origin = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &receiver;
    m_shown.clear();
    {
        const QScopedValueRollback requests(m_requests, m_requests + 1);
        QCoreApplication::sendEvent(&receiver, &event);
    }
    for (const QPointer<QMenu>& menu : std::exchange(m_shown, {})) {
        KeyboardMenuFocus::activateFirstItem(menu);
    }
    m_origin.clear();
    // Its holders have had it already.
    event.accept();
    return true;
}

void KeyboardContextMenu::adopt(QMenu& menu) {
    if (m_shown.contains(&menu)) {
        return;
    }
    m_shown.append(&menu);
    // A menu run in an event loop of its own (exec) is still open while its request is delivered; its
    // first item becomes active from inside that loop. Either way after Qt has told the menu shows.
    QTimer::singleShot(0, &menu, [menu = &menu] { KeyboardMenuFocus::activateFirstItem(menu); });
    const QPointer<QWidget> origin = m_origin;
    connect(
        &menu, &QMenu::aboutToHide, this,
        [this, origin] {
            // Once the menu is gone from the popups and what its item does has been done.
            QTimer::singleShot(0, this, [origin] { KeyboardMenuFocus::tellFocusAgain(origin); });
        },
        Qt::SingleShotConnection);
}

} // namespace vz
