#include "ui/shell/AccessibleEventRouter.h"

#include "ui/controls/MenuAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace vz {

namespace {

void route(QAccessibleEvent* event);

// The handler that was there before the router, if any; the desktop's bridge when none.
QAccessible::UpdateHandler nextHandler = nullptr;

// While a handler is installed Qt hands it every event instead of the desktop's bridge; the handler
// passes one on to the handler it replaced, or to the bridge by stepping aside for it.
void deliver(QAccessibleEvent* event) {
    if (nextHandler != nullptr) {
        nextHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&route);
}

bool isWindow(const QAccessibleInterface& iface) {
    const QObject* object = iface.object();
    return object != nullptr && object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow();
}

// Whether a screen reader reaches the event's object from its window. Only a widget's own events
// are checked: a part of an object (a row, a menu item) is listed by the object that sends for it,
// and a window (a popup menu too) stands on its own.
bool isInTree(QAccessibleEvent* event) {
    if (event->child() >= 0 || event->type() == QAccessible::ObjectDestroyed) {
        return true;
    }
    const auto* widget = qobject_cast<const QWidget*>(event->object());
    if (widget == nullptr || widget->isWindow()) {
        return true;
    }
    QAccessibleInterface* child = event->accessibleInterface();
    if (child == nullptr) {
        return true;
    }
    for (QAccessibleInterface* parent = child->parent(); parent != nullptr && !isWindow(*child);
         child = parent, parent = parent->parent()) {
        // An item view lists only its rows and cells, and warns when asked for anything else.
        if (parent->tableInterface() != nullptr || parent->indexOfChild(child) < 0) {
            return false;
        }
    }
    return true;
}

// The row a list hands its focus on to: the current one, when it has one.
QAccessibleInterface* currentRow(QAbstractItemView& view) {
    const QModelIndex current = view.currentIndex();
    if (!current.isValid() || current.parent() != view.rootIndex()) {
        return nullptr;
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    if (list == nullptr || list->role() == QAccessible::Tree || list->tableInterface() == nullptr) {
        return nullptr;
    }
    return list->tableInterface()->cellAt(current.row(), current.column());
}

// The widget whose focus a screen reader was told of last, and a caret move held back meanwhile.
struct HeldCaret {
    QPointer<QObject> object;
    int position = 0;
};
QPointer<QObject> lastFocus;
std::optional<HeldCaret> heldCaret;

// Whether `object` is a widget outside the menu that has the keyboard, if one is open. Qt leaves the
// application's focus widget where it was while a menu is open, so a list under the menu still counts as
// focused, and one whose current row moves meanwhile (its row deleted) tells a focus that would take a screen
// reader out of the menu. When the menu closes, the place the keyboard comes back to is told (see
// KeyboardContextMenu).
bool isUnderAnOpenMenu(const QObject* object) {
    QWidget* popup = QApplication::activePopupWidget();
    const auto* widget = qobject_cast<const QWidget*>(object);
    return popup != nullptr && widget != nullptr && widget != popup && !popup->isAncestorOf(widget);
}

void routeFocus(QAccessibleEvent* event) {
    if (isUnderAnOpenMenu(event->object())) {
        return;
    }
    lastFocus = event->object();
    if (heldCaret && heldCaret->object == event->object()) {
        // Reading the field on its focus tells where its caret is.
        heldCaret.reset();
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(event->object());
        view != nullptr && event->child() < 0) {
        if (QAccessibleInterface* row = currentRow(*view)) {
            QAccessibleEvent rowFocus(row, QAccessible::Focus);
            deliver(&rowFocus);
            return;
        }
    }
    deliver(event);
}

// No focus event followed the held move: the field has the keyboard without one (a popup menu over
// it told of its own items' focus and gave the keyboard back without a word). The move goes out as it
// is, once, and a screen reader takes it as the field's focus; the field's later moves pass at once.
// A field that has lost the keyboard meanwhile says nothing: the move would read as its focus.
void releaseCaret() {
    if (!heldCaret) {
        return;
    }
    const HeldCaret held = *heldCaret;
    heldCaret.reset();
    if (held.object == nullptr || held.object != QApplication::focusWidget()) {
        return;
    }
    QAccessibleTextCursorEvent caret(held.object, held.position);
    if (isInTree(&caret)) {
        lastFocus = held.object;
        deliver(&caret);
    }
}

// A text field that is taking the focus moves its caret before Qt tells of the focus, which follows
// in the same turn of the event loop: the move waits for it, at most until the next turn.
bool holdsCaret(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr || event->child() >= 0 || object == lastFocus ||
        object != QApplication::focusWidget()) {
        return false;
    }
    const bool scheduled = heldCaret.has_value();
    heldCaret = HeldCaret{object, static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition()};
    if (!scheduled) {
        QTimer::singleShot(0, qApp, &releaseCaret);
    }
    return true;
}

// Qt tells a window's activation twice: from the window's activation events, and as a change of
// the window's "active" state every time the window system's focus enters or leaves its surface,
// which it does for a popup menu over it and back as well. The bridge tells the second as an
// activation of the window whenever the window is still the active one, and a screen reader then
// announces the window as if the menu had closed. The first alone tells every real change.
bool isWindowFocusMove(QAccessibleEvent* event) {
    if (event->type() != QAccessible::StateChanged || event->child() >= 0) {
        return false;
    }
    QAccessible::State activeOnly;
    activeOnly.active = true;
    const auto* widget = qobject_cast<const QWidget*>(event->object());
    return widget != nullptr && widget->isWindow() &&
           static_cast<QAccessibleStateChangeEvent*>(event)->changedStates() == activeOnly;
}

// A popup menu of its own (a control's context menu, a picker's list) is one of its window's children
// while it is open (see MenuAccessible), which Qt tells only as the menu showing and hiding. A screen
// reader that keeps the window's list of children learns of the change as of a child made and one gone.
void tellListedPopup(const QAccessibleEvent& event) {
    auto* menu = qobject_cast<QMenu*>(event.object());
    if (menu == nullptr || event.child() >= 0 || !MenuAccessible::isPopupOfItsOwn(*menu)) {
        return;
    }
    QAccessibleEvent change(menu, event.type() == QAccessible::ObjectShow ? QAccessible::ObjectCreated
                                                                          : QAccessible::ObjectDestroyed);
    deliver(&change);
}

void route(QAccessibleEvent* event) {
    if (isWindowFocusMove(event)) {
        return;
    }
    switch (event->type()) {
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
        if (isInTree(event)) {
            deliver(event);
            tellListedPopup(*event);
        }
        return;
    case QAccessible::TableModelChanged:
        // Qt has brought the table's interface up to date before asking here; passing the event on
        // would do that a second time, and this Qt's bridge sends nothing for it.
        return;
    case QAccessible::Focus:
        routeFocus(event);
        return;
    case QAccessible::TextCaretMoved:
        if (holdsCaret(event)) {
            return;
        }
        break;
    default:
        break;
    }
    if (isInTree(event)) {
        deliver(event);
    }
}

} // namespace

void AccessibleEventRouter::install() {
    static const bool installed = (nextHandler = QAccessible::installUpdateHandler(&route), true);
    (void)installed;
}

} // namespace vz
