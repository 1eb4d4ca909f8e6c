#include "ui/controls/MenuAccessible.h"

#include "ui/controls/WindowAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

namespace vz {

namespace {

// One item of a menu. It is the item's action to the cache of interfaces, which drops it with the
// action.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu& menu, QAction& action) : m_menu(&menu), m_action(&action) {}

    bool isValid() const override { return m_menu != nullptr && m_action != nullptr; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override {
        QAccessibleInterface* menu = parent();
        return menu != nullptr ? menu->window() : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_menu); }
    // A submenu is the item's one child.
    int childCount() const override { return submenu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && submenu() != nullptr ? QAccessible::queryAccessibleInterface(submenu())
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && submenu() != nullptr && child->object() == submenu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* only = child(0);
        return only != nullptr && only->rect().contains(x, y) ? only : nullptr;
    }

    QString text(QAccessible::Text type) const override {
        if (!isValid()) {
            return {};
        }
        switch (type) {
        case QAccessible::Name:
            return withoutMnemonic(m_action->text());
        case QAccessible::Accelerator:
            if (!m_action->shortcut().isEmpty()) {
                return m_action->shortcut().toString();
            }
            return QKeySequence::mnemonic(m_action->text()).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        return m_menu->actionGeometry(m_action).translated(m_menu->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override {
        return m_action != nullptr && m_action->isSeparator() ? QAccessible::Separator
                                                              : QAccessible::MenuItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_menu->isVisible() || !m_action->isVisible();
        state.focusable = !m_action->isSeparator();
        // The active item is the one the keys act on, which Qt tells as the focus.
        state.focused = m_menu->activeAction() == m_action;
        state.hotTracked = m_menu->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, m_menu);
        state.disabled = m_action->isSeparator() || !m_action->isEnabled();
        state.checkable = m_action->isCheckable();
        state.checked = m_action->isChecked();
        state.hasPopup = submenu() != nullptr;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // As Qt's items: a press that chooses the item, which also checks or unchecks a checkable one
    // as its group allows, or for an item that holds a submenu, a "show menu" that opens or closes it.
    QStringList actionNames() const override {
        if (!isValid() || m_action->isSeparator()) {
            return {};
        }
        return {submenu() != nullptr ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !m_action->isEnabled()) {
            return;
        }
        if (name == pressAction()) {
            m_action->trigger();
        } else if (name == showMenuAction() && submenu() != nullptr && m_menu->isVisible()) {
            // Making the item active opens its submenu, once, as the keys do; only in an open menu.
            if (submenu()->isVisible()) {
                submenu()->hide();
            } else {
                m_menu->setActiveAction(m_action);
            }
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenu* submenu() const { return m_action != nullptr ? m_action->menu<QMenu*>() : nullptr; }

    // "&Save && Close" reads "Save & Close".
    static QString withoutMnemonic(const QString& text) {
        QString name;
        name.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
                ++i;
            }
            name.append(text.at(i));
        }
        return name;
    }

    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

// The menu or menu bar that lists the menu's action, if one does; the menu's own parent first, as Qt
// looks, for an action listed in more than one.
QWidget* holderOf(const QMenu& menu) {
    QAction* own = menu.menuAction();
    QList<QObject*> candidates{menu.parentWidget()};
    candidates += own->associatedObjects();
    for (QObject* candidate : candidates) {
        if ((qobject_cast<QMenu*>(candidate) != nullptr || qobject_cast<QMenuBar*>(candidate) != nullptr) &&
            static_cast<QWidget*>(candidate)->actions().contains(own)) {
            return static_cast<QWidget*>(candidate);
        }
    }
    return nullptr;
}

// The window a popup of its own opens in: the nearest window above it that is not a popup itself.
QWidget* ownerWindow(const QMenu& menu) {
    for (QWidget* above = menu.parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (above->isWindow() && above->windowType() != Qt::Popup) {
            return above;
        }
    }
    return nullptr;
}

} // namespace

MenuAccessible::MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

QMenu* MenuAccessible::menu() const {
    return static_cast<QMenu*>(widget());
}

QAccessibleInterface* MenuAccessible::parent() const {
    if (QWidget* holder = holderOf(*menu())) {
        QAccessibleInterface* holding = QAccessible::queryAccessibleInterface(holder);
        return holding != nullptr
                   ? holding->child(static_cast<int>(holder->actions().indexOf(menu()->menuAction())))
                   : nullptr;
    }
    if (QWidget* owner = ownerWindow(*menu())) {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(owner);
        if (dynamic_cast<WindowAccessible*>(window) != nullptr) {
            return window;
        }
    }
    return QAccessible::queryAccessibleInterface(qApp);
}

bool MenuAccessible::isPopupOfItsOwn(const QMenu& menu) {
    return holderOf(menu) == nullptr;
}

QList<QMenu*> MenuAccessible::openPopupsOf(const QAccessibleInterface& parent) {
    QList<QMenu*> popups;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() != Qt::Popup || !window->isVisible()) {
            continue;
        }
        QAccessibleInterface* root = window->accessibleRoot();
        auto* menu = root != nullptr ? qobject_cast<QMenu*>(root->object()) : nullptr;
        if (menu != nullptr && menu->isVisible() && isPopupOfItsOwn(*menu) && root->parent() == &parent) {
            popups.append(menu);
        }
    }
    return popups;
}

int MenuAccessible::childCount() const {
    return static_cast<int>(menu()->actions().size());
}

QAccessibleInterface* MenuAccessible::child(int index) const {
    const QList<QAction*> actions = menu()->actions();
    if (index < 0 || index >= actions.size()) {
        return nullptr;
    }
    QAction* action = actions.at(index);
    // One interface per item for the item's life, as assistive tools keep it by its id.
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(action)) {
        return known;
    }
    auto* item = new MenuItemAccessible(*menu(), *action);
    QAccessible::registerAccessibleInterface(item);
    return item;
}

int MenuAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr ||
        (child->role() != QAccessible::MenuItem && child->role() != QAccessible::Separator)) {
        return -1;
    }
    return static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction*>(child->object())));
}

QAccessibleInterface* MenuAccessible::childAt(int x, int y) const {
    QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
    if (action == nullptr || action->isSeparator()) {
        return nullptr;
    }
    return child(static_cast<int>(menu()->actions().indexOf(action)));
}

QString MenuAccessible::text(QAccessible::Text type) const {
    const QString text = QAccessibleWidget::text(type);
    if (text.isEmpty() && type == QAccessible::Name) {
        return menu()->windowTitle();
    }
    return text;
}

} // namespace vz
