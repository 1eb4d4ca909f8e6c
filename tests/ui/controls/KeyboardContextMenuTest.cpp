#include "ui/controls/KeyboardContextMenu.h"

#include "support/GuiApp.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// A control with a use of its own for Shift+F10, which counts the context menu requests it gets.
class KeyKeeper : public QWidget {
public:
    KeyKeeper() { setFocusPolicy(Qt::StrongFocus); }
    int keys = 0;
    int requests = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F10) {
            ++keys;
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        ++requests;
        event->accept();
    }
};

class KeyboardContextMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::guiApp(); }

    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_field = new QLineEdit(&m_window);
        m_keeper = new KeyKeeper;
        layout->addWidget(m_field);
        layout->addWidget(m_keeper);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_field->setFocus(Qt::TabFocusReason);
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }

    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    // Closes the open menu with Escape; whether the keyboard is back on the field.
    bool escape() {
        QMenu* menu = openMenu();
        if (menu == nullptr) {
            return false;
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        return test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }) &&
               QApplication::focusWidget() == m_field;
    }

    QWidget m_window;
    QLineEdit* m_field = nullptr;
    KeyKeeper* m_keeper = nullptr;
};

// Asked for from the keyboard, the field's menu opens on its first enabled item; asked for with the
// mouse, on none. Its items name themselves without the shortcut, which is their shortcut instead.
TEST_F(KeyboardContextMenuTest, AKeyboardRequestOpensTheMenuOnItsFirstEnabledItem) {
    const auto typed = [](QLineEdit& field) { QTest::keyClicks(&field, QStringLiteral("bud")); };
    // Set, not typed: nothing to undo, nothing selected, nothing to paste.
    const auto set = [](QLineEdit& field) { field.setText(QStringLiteral("bud")); };
    const auto keys = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return [key, modifiers](QLineEdit& field) { QTest::keyClick(&field, key, modifiers); };
    };
    const auto request = [](QContextMenuEvent::Reason reason) {
        return [reason](QLineEdit& field) {
            const QPoint at = field.rect().center();
            QContextMenuEvent event(reason, at, field.mapToGlobal(at));
            QApplication::sendEvent(&field, &event);
        };
    };
    const struct {
        const char* name;
        std::function<void(QLineEdit&)> fill;
        std::function<void(QLineEdit&)> ask;
        const char* active;
    } cases[] = {
        {"the menu key", typed, keys(Qt::Key_Menu, Qt::NoModifier), "&Undo"},
        {"Shift+F10", typed, keys(Qt::Key_F10, Qt::ShiftModifier), "&Undo"},
        {"the window system's keyboard request", typed, request(QContextMenuEvent::Keyboard), "&Undo"},
        {"the menu key with only Select All enabled", set, keys(Qt::Key_Menu, Qt::NoModifier), "Select All"},
        {"the mouse", typed, request(QContextMenuEvent::Mouse), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_field->clear();
        c.fill(*m_field);
        c.ask(*m_field);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr) << "no menu opened";
        if (c.active == nullptr) {
            EXPECT_EQ(menu->activeAction(), nullptr);
        } else {
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_EQ(menu->activeAction()->text(), QString::fromUtf8(c.active));
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(accessible, nullptr);
        ASSERT_GT(accessible->childCount(), 0);
        EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), QStringLiteral("Undo"));
        EXPECT_EQ(accessible->child(0)->text(QAccessible::Accelerator),
                  QKeySequence(QKeySequence::Undo).toString());
        for (QAction* action : menu->actions()) {
            EXPECT_FALSE(action->text().contains(QLatin1Char('\t'))) << action->text().toStdString();
        }
        EXPECT_TRUE(escape());
    }
}

// Shift+F10 is left to a control that has a use of its own for it, and asks any other one for its menu.
TEST_F(KeyboardContextMenuTest, ShiftF10StaysWithAControlThatUsesIt) {
    m_keeper->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_keeper, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(m_keeper->keys, 1);
    EXPECT_EQ(m_keeper->requests, 0);
    QTest::keyClick(m_keeper, Qt::Key_Menu);
    EXPECT_EQ(m_keeper->requests, 1);
}

// A menu whose items are all disabled (an empty field's, with nothing to paste) still opens on its
// first item from the keyboard, dimmed, and the keys walk it as they walk any menu: Down and Tab to
// the next item, Up and Shift+Tab back, Return chooses nothing, Escape closes it and leaves the
// keyboard in the field. A screen reader is told of each item as the focus, with its state.
TEST_F(KeyboardContextMenuTest, AMenuWithNothingToChooseIsWalkedAsAnyMenu) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::pair<Qt::Key, const char*>> walk;
    } cases[] = {
        {"nothing to choose",
         "",
         {{Qt::Key_Down, "&Redo"},
          {Qt::Key_Tab, "Cu&t"},
          {Qt::Key_Backtab, "&Redo"},
          {Qt::Key_Up, "&Undo"},
          {Qt::Key_Return, "&Undo"}}},
        // The same keys in a menu with items to choose, which skip the disabled ones.
        {"Undo and Select All to choose", "bud", {{Qt::Key_Down, "Select All"}, {Qt::Key_Tab, "&Undo"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_field->clear();
        QTest::keyClicks(m_field, QString::fromUtf8(c.text));
        QTest::keyClick(m_field, Qt::Key_Menu);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr) << "no menu opened";
        ASSERT_NE(menu->activeAction(), nullptr) << "the menu opened on no item";
        EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("&Undo"));
        for (const auto& [key, active] : c.walk) {
            SCOPED_TRACE(QKeySequence(key).toString().toStdString());
            QTest::keyClick(menu, key);
            ASSERT_EQ(openMenu(), menu) << "the menu closed";
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_EQ(menu->activeAction()->text(), QString::fromUtf8(active));
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu)->child(
                menu->actions().indexOf(menu->activeAction()));
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->state().focused);
            EXPECT_EQ(item->state().disabled, !menu->activeAction()->isEnabled());
        }
        EXPECT_EQ(m_field->text(), QString::fromUtf8(c.text)) << "an item was chosen";
        EXPECT_TRUE(escape());
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
