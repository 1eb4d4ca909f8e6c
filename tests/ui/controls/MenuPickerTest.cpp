// A picker's list opened with Alt+Down in a window with a menu bar, while a screen reader's
// accessibility bridge holds each key back and delivers it again: the list opens, and the menu bar
// does not take the keyboard, which a tap of Alt still gives it.
#include "ui/controls/MenuPicker.h"

#include "support/GuiApp.h"
#include "support/KeyHolder.h"
#include "support/PickerKeys.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// A picker with three choices, the second one chosen.
class ThreeChoices : public MenuPicker {
public:
    ThreeChoices() {
        auto* list = new QMenu(this);
        for (const char* choice : {"First", "Second", "Third"}) {
            QAction* item = list->addAction(QString::fromLatin1(choice));
            item->setCheckable(true);
            item->setChecked(QLatin1String(choice) == QLatin1String("Second"));
        }
        setList(list);
    }
};

TEST(MenuPickerTest, AltDownOpensTheListWhileAScreenReaderHoldsTheKeysBack) {
    test::guiApp();
    QMainWindow window;
    QPointer<QMenu> file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Quit"));
    auto* picker = new ThreeChoices;
    window.setCentralWidget(picker);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The order the keys have been seen to reach the program in: Alt and Down arrive; the bridge gives
    // the Alt back; Alt is let go, which arrives before the bridge gives the Down back. As the window
    // system has them, Alt goes down without the Alt modifier and comes up with it.
    test::KeyHolder bridge;
    QWindow* surface = window.windowHandle();
    const test::OpenedList list = test::openWith(*picker, [&] {
        QTest::simulateEvent(surface, true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
        QTest::simulateEvent(surface, true, Qt::Key_Down, Qt::AltModifier, QString(), false);
        bridge.deliverNext();
        QTest::simulateEvent(surface, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
        bridge.letGo();
        bridge.deliverNext();
    });
    EXPECT_TRUE(list.opened);
    EXPECT_EQ(list.activePath, QStringList{QStringLiteral("Second")});
    EXPECT_TRUE(list.activeChecked);
    EXPECT_TRUE(list.keyboardBack);
    EXPECT_FALSE(file->isVisible());
    EXPECT_FALSE(window.menuBar()->hasFocus()) << "the menu bar took the keyboard";

    // Without a screen reader, a tap of Alt on the picker still takes the keyboard to the menu bar. The
    // tap comes once the window has the window system's focus back from the closed list, as it has on a
    // desktop by the time the user presses a key: the offscreen platform leaves that focus with the
    // list's window, or hands it over through its event queue, where a hand-over delivered between the
    // press and the release would be a change of focus, which ends the menu bar's wait for the release.
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    picker->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == surface; }));
    QTest::simulateEvent(surface, true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(surface, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
    EXPECT_TRUE(window.menuBar()->hasFocus());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
