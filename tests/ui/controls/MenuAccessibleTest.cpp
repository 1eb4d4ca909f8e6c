#include "ui/controls/MenuAccessible.h"

#include "support/AccessiblePlace.h"
#include "support/GuiApp.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class MenuAccessibleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::guiApp(); }
};

// Closes every open menu, the innermost first.
void closeMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

// Every kind of menu has one place in the tree, which its parent agrees to both ways: a submenu and a
// menu of the menu bar are the one child of the item that holds them; a control's context menu and a
// picker's list are children of the window they open in while they are open, after its controls;
// a menu that opens over no window is the application's. Above the menu, every object up to the
// application has its place too.
TEST_F(MenuAccessibleTest, EveryMenuHasOnePlaceInTheTreeBothWays) {
    QMainWindow window;
    auto* content = new QWidget;
    auto* field = new QLineEdit;
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Budget review"), QStringLiteral("Roadmap")});
    auto* picker = new QToolButton;
    picker->setPopupMode(QToolButton::InstantPopup);
    auto* pickerList = new QMenu(picker);
    pickerList->addAction(QStringLiteral("Default"));
    QMenu* pickerSection = pickerList->addMenu(QStringLiteral("More models"));
    pickerSection->addAction(QStringLiteral("Large"));
    picker->setMenu(pickerList);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(field);
    layout->addWidget(list);
    layout->addWidget(picker);
    window.setCentralWidget(content);
    QMenu* barMenu = window.menuBar()->addMenu(QStringLiteral("&File"));
    barMenu->addAction(QStringLiteral("&Open"));
    QMenu* submenu = barMenu->addMenu(QStringLiteral("&Recent"));
    submenu->addAction(QStringLiteral("Budget review"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::unique_ptr<QMenu> editMenu(field->createStandardContextMenu());
    auto* rowMenu = new QMenu(list);
    rowMenu->addAction(QStringLiteral("Delete Recording"));
    QMenu windowless;
    windowless.addAction(QStringLiteral("Quit"));
    const QPoint at = window.mapToGlobal(QPoint(20, 20));

    // The menu's submenu opens as the keys open it: its item made active in the open menu.
    const auto openWithin = [&](QMenu& holder, QMenu& inner) {
        holder.popup(at);
        holder.setActiveAction(inner.menuAction());
    };
    const struct {
        const char* name;
        QMenu* menu;
        std::function<void()> open;
        QObject* parent;
        bool listedOnlyWhileOpen;
    } cases[] = {
        {"a menu of the menu bar", barMenu, [&] { barMenu->popup(at); }, barMenu->menuAction(), false},
        {"a submenu", submenu, [&] { openWithin(*barMenu, *submenu); }, submenu->menuAction(), false},
        {"a text field's edit menu", editMenu.get(), [&] { editMenu->popup(at); }, &window, true},
        {"a list row's menu", rowMenu, [&] { rowMenu->popup(at); }, &window, true},
        {"a picker's list", pickerList, [&] { pickerList->popup(at); }, &window, true},
        {"a section of a picker's list", pickerSection, [&] { openWithin(*pickerList, *pickerSection); },
         pickerSection->menuAction(), false},
        {"a menu over no window", &windowless, [&] { windowless.popup(at); }, qApp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(test::waitUntil([&] { return c.menu->isVisible(); }));
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(c.menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
        QAccessibleInterface* parent = menu->parent();
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->object(), c.parent);
        EXPECT_EQ(test::misplacementUpwards(*menu).toStdString(), "");
        if (parent->role() == QAccessible::MenuItem) {
            EXPECT_EQ(parent->childCount(), 1);
            EXPECT_EQ(parent->indexOfChild(menu), 0);
        }
        const int children = parent->childCount();
        closeMenus();
        ASSERT_TRUE(test::waitUntil([&] { return !c.menu->isVisible(); }));
        if (c.listedOnlyWhileOpen) {
            EXPECT_EQ(parent->indexOfChild(menu), -1) << "a closed popup is no child";
            EXPECT_EQ(parent->childCount(), children - 1);
            EXPECT_EQ(parent->child(children - 1), nullptr);
        } else {
            EXPECT_EQ(parent->indexOfChild(menu), 0) << "the item holds its menu closed too";
        }
    }
}

// An item's actions are Qt's: "show menu" opens its submenu once, as the keys do, and a second time
// closes it, and only in an open menu; a checkable item is chosen by its press, which triggers it
// and checks it as its group allows, and has no action that checks it without choosing it.
TEST_F(MenuAccessibleTest, AnItemsActionsAreThoseOfQtsItems) {
    QMenu menu;
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    more->addAction(QStringLiteral("Other"));
    int opened = 0;
    QObject::connect(more, &QMenu::aboutToShow, [&] { ++opened; });
    QActionGroup sizes(&menu);
    QAction* small = menu.addAction(QStringLiteral("Small"));
    QAction* large = menu.addAction(QStringLiteral("Large"));
    std::map<QAction*, int> chosen;
    for (QAction* size : {small, large}) {
        size->setCheckable(true);
        sizes.addAction(size);
        QObject::connect(size, &QAction::triggered, [&chosen, size] { ++chosen[size]; });
    }
    small->setChecked(true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&menu);
    QAccessibleActionInterface* holder = accessible->child(0)->actionInterface();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->actionNames().join(QLatin1Char(',')).toStdString(),
              QAccessibleActionInterface::showMenuAction().toStdString());

    holder->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(more->isVisible()) << "no submenu opens on its own";
    EXPECT_EQ(opened, 0);
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    holder->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(opened, 1);
    holder->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(more->isVisible()) << "a second call closes it";
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(opened, 1);
    closeMenus();

    QAccessibleActionInterface* smallItem = accessible->child(1)->actionInterface();
    QAccessibleActionInterface* largeItem = accessible->child(2)->actionInterface();
    EXPECT_EQ(largeItem->actionNames().join(QLatin1Char(',')).toStdString(),
              QAccessibleActionInterface::pressAction().toStdString());
    largeItem->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(large->isChecked()) << "an item is checked only when chosen";
    EXPECT_TRUE(small->isChecked());
    smallItem->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(small->isChecked()) << "the group keeps its checked item";
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        largeItem->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(large->isChecked());
        EXPECT_FALSE(small->isChecked());
        EXPECT_EQ(chosen[large], press);
    }
    EXPECT_EQ(chosen[small], 0);
}

// Each item tells what Qt's own menu items tell: its name without the mnemonic, its shortcut, its
// states, and a press that chooses it when it can be chosen; a separator is one, dimmed.
TEST_F(MenuAccessibleTest, AnItemTellsItsNameShortcutAndState) {
    QMenu menu;
    int saved = 0;
    QAction* save = menu.addAction(QStringLiteral("&Save && Close"), [&] { ++saved; });
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu.addSeparator();
    QAction* dimmed = menu.addAction(QStringLiteral("&Print"), [&] { ++saved; });
    dimmed->setEnabled(false);
    QAction* wrap = menu.addAction(QStringLiteral("Wrap"));
    wrap->setCheckable(true);
    wrap->setChecked(true);
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    more->addAction(QStringLiteral("Other"));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_EQ(accessible->childCount(), 5);
    const struct {
        int index;
        QAccessible::Role role;
        const char* name;
        const char* accelerator;
        bool disabled;
        bool checked;
        bool hasPopup;
    } cases[] = {
        {0, QAccessible::MenuItem, "Save & Close", "Ctrl+S", false, false, false},
        {1, QAccessible::Separator, "", "", true, false, false},
        {2, QAccessible::MenuItem, "Print", "Alt+P", true, false, false},
        {3, QAccessible::MenuItem, "Wrap", "", false, true, false},
        {4, QAccessible::MenuItem, "More", "", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        QAccessibleInterface* item = accessible->child(c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item, accessible->child(c.index)) << "one interface per item";
        EXPECT_EQ(accessible->indexOfChild(item), c.index);
        EXPECT_EQ(item->parent(), accessible);
        EXPECT_EQ(item->role(), c.role);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(item->text(QAccessible::Accelerator), QString::fromUtf8(c.accelerator));
        EXPECT_EQ(item->state().disabled, c.disabled);
        EXPECT_EQ(item->state().checked, c.checked);
        EXPECT_EQ(item->state().hasPopup, c.hasPopup);
        EXPECT_EQ(item->childCount(), c.hasPopup ? 1 : 0);
    }

    menu.setActiveAction(save);
    EXPECT_TRUE(accessible->child(0)->state().focused);
    EXPECT_FALSE(accessible->child(3)->state().focused);
    accessible->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(saved, 0) << "a dimmed item cannot be chosen";
    accessible->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(saved, 1);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
