#include "ui/controls/MenuPicker.h"

#include "ui/controls/KeyboardMenuFocus.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <utility>
#include <vector>

namespace vz {

namespace {

bool opensList(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Space:
        return modifiers == Qt::NoModifier && !event.isAutoRepeat();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Down:
    case Qt::Key_Up:
        return modifiers == Qt::AltModifier;
    default:
        return false;
    }
}

// The way to the checked item under `menu`: the groups that hold it, then the item. False when
// nothing under `menu` is checked.
bool findChecked(const QMenu& menu, std::vector<QAction*>& path) {
    for (QAction* action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator()) {
            continue;
        }
        if (action->isChecked()) {
            path.push_back(action);
            return true;
        }
        if (auto* group = action->menu<QMenu*>(); group != nullptr && action->isEnabled()) {
            path.push_back(action);
            if (findChecked(*group, path)) {
                return true;
            }
            path.pop_back();
        }
    }
    return false;
}

// The way to the item a list opened from the keyboard starts on: its checked item, else its first,
// inside the first group when a group comes first.
std::vector<QAction*> startPath(const QMenu& list) {
    std::vector<QAction*> path;
    if (findChecked(list, path)) {
        return path;
    }
    for (const QMenu* level = &list; level != nullptr;) {
        QAction* first = KeyboardMenuFocus::firstItem(*level);
        if (first == nullptr) {
            break;
        }
        path.push_back(first);
        level = first->isEnabled() ? first->menu<QMenu*>() : nullptr;
    }
    return path;
}

} // namespace

MenuPicker::MenuPicker(QWidget* parent) : QToolButton(parent) {}

void MenuPicker::setList(QMenu* list) {
    setPopupMode(QToolButton::InstantPopup);
    setMenu(list);
    connect(list, &QMenu::aboutToShow, this, [this, list] {
        lendFocus(*list, true);
        // Once the owner has filled the list (its groups too) and it shows, inside the event loop it
        // runs in.
        QTimer::singleShot(0, list, [this, list, fromKeys = std::exchange(m_openingFromKeys, false)] {
            lendFocus(*list, true);
            if (fromKeys) {
                startOnItem(*list);
            }
        });
    });
    connect(list, &QMenu::aboutToHide, this, [this, list] {
        lendFocus(*list, false);
        // Once the list is gone from the popups and a choice made in it has taken effect.
        QTimer::singleShot(0, this, [this] { KeyboardMenuFocus::tellFocusAgain(this); });
    });
}

// While the list is open the picker keeps Qt's focus for the list and its groups, which would each
// take it as the arrows walk them. Keys reach the open popup all the same; and as the list closes, Qt
// tells no focus of its own for the picker, which it would do before a choice made in the list takes
// effect, with the choice before it.
void MenuPicker::lendFocus(QMenu& list, bool lent) {
    list.setFocusProxy(lent ? this : nullptr);
    for (QMenu* group : list.findChildren<QMenu*>()) {
        group->setFocusProxy(lent ? this : nullptr);
    }
}

void MenuPicker::openList() {
    if (menu() == nullptr || !isEnabled() || menu()->isVisible()) {
        return;
    }
    m_openingFromKeys = true;
    showMenu();
    m_openingFromKeys = false;
}

void MenuPicker::startOnItem(QMenu& list) {
    // Unless the user has walked the list meanwhile.
    if (!list.isVisible() || list.activeAction() != nullptr) {
        return;
    }
    QMenu* level = &list;
    for (QAction* step : startPath(list)) {
        // A group's item opens the group's submenu with it.
        level->setActiveAction(step);
        auto* group = step->menu<QMenu*>();
        if (group == nullptr || !group->isVisible()) {
            break;
        }
        if (m_openedGroup != nullptr) {
            m_openedGroup->removeEventFilter(this);
        }
        m_openedGroup = group;
        group->installEventFilter(this);
        level = group;
    }
}

void MenuPicker::closeList() {
    if (m_openedGroup != nullptr) {
        m_openedGroup->hide();
    }
    if (QMenu* list = menu(); list != nullptr && list->isVisible()) {
        list->hide();
    }
}

bool MenuPicker::event(QEvent* event) {
    // A screen reader's accessibility bridge holds each key back until the reader has seen it, then
    // delivers it again, and Qt asks about shortcuts once more as it does. For the Alt of Alt+Down, the
    // menu bar's Alt navigation would arm a second time after the Down went past it, and take the
    // keyboard on that Alt's release, which reaches the menu bar as it arrives, before the bridge holds
    // it back: the Down would then open the menu bar's menu. The second question stops here.
    if (event->type() == QEvent::ShortcutOverride && !event->spontaneous() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
        event->accept();
        return true;
    }
    return QToolButton::event(event);
}

void MenuPicker::keyPressEvent(QKeyEvent* event) {
    if (!opensList(*event)) {
        QToolButton::keyPressEvent(event);
        return;
    }
    event->accept();
    openList();
}

bool MenuPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_openedGroup) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeList();
            return true;
        }
        if (event->type() == QEvent::Hide) {
            m_openedGroup->removeEventFilter(this);
            m_openedGroup.clear();
        }
    }
    return QToolButton::eventFilter(watched, event);
}

} // namespace vz
