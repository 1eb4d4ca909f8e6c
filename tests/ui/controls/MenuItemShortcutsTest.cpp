#include "ui/controls/MenuItemShortcuts.h"

#include "support/GuiApp.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class MenuItemShortcutsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::guiApp(); }
};

// The shortcut after a tab becomes the item's shortcut, in a context menu as in a menu of the menu bar,
// whether the text comes with the item or later; an item without one, or with text after a tab that
// is no key, stays as it is.
TEST_F(MenuItemShortcutsTest, AnItemsShortcutLeavesItsText) {
    const struct {
        const char* text;
        const char* name;
        QKeySequence shortcut;
    } cases[] = {
        {"&Undo\tCtrl+Z", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Select All\tCtrl+Shift+A", "Select All", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
        {"Delete Recording", "Delete Recording", QKeySequence()},
        {"Odd\tnot a key", "Odd\tnot a key", QKeySequence()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QMenu menu;
        QAction* added = menu.addAction(QString::fromUtf8(c.text));
        EXPECT_EQ(added->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(added->shortcut(), c.shortcut);

        QMenuBar bar;
        QMenu* barMenu = bar.addMenu(QStringLiteral("&File"));
        QAction* changed = barMenu->addAction(QStringLiteral("Later"));
        changed->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(changed->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(changed->shortcut(), c.shortcut);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
