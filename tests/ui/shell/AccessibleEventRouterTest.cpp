// The router on a desktop whose accessibility bus runs, so that Qt hands it the events a screen reader
// would get; what it passes on is heard by a handler installed before it, in place of the bridge.
#include "ui/shell/AccessibleEventRouter.h"

#include "support/AtSpiReader.h"
#include "support/PrivateSessionBus.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

struct Heard {
    QPointer<QObject> object;
    QAccessible::Event type;
    int caret = -1;
};

std::vector<Heard>& heard() {
    static std::vector<Heard> events;
    return events;
}

void hear(QAccessibleEvent* event) {
    Heard line{event->object(), event->type()};
    if (event->type() == QAccessible::TextCaretMoved) {
        line.caret = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    }
    heard().push_back(line);
}

// The caret positions `field` was heard at, in order.
std::vector<int> caretsOf(const QObject* field) {
    std::vector<int> carets;
    for (const Heard& line : heard()) {
        if (line.object == field && line.type == QAccessible::TextCaretMoved) {
            carets.push_back(line.caret);
        }
    }
    return carets;
}

bool focusHeard(const QObject* object) {
    for (const Heard& line : heard()) {
        if (line.object == object && line.type == QAccessible::Focus) {
            return true;
        }
    }
    return false;
}

// An active window with a text field above a button.
struct FieldWindow {
    FieldWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
    }

    bool open() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QPushButton* other = new QPushButton(QStringLiteral("Other"), &window);
};

class AccessibleEventRouterTest : public ::testing::Test {
protected:
    // One desktop for the process: the application outlives the tests, so its buses do too.
    static void SetUpTestSuite() {
        std::string error;
        static const auto bus = test::PrivateSessionBus::start(error);
        ASSERT_TRUE(bus) << error;
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus->address()));
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        test::testApplication<QApplication>({test::TestApplicationOptions::Display::privateX11});
        static const auto accessibility = test::AccessibilityBus::start(bus->address(), error);
        ASSERT_TRUE(accessibility) << error;
        QAccessible::installUpdateHandler(&hear);
        AccessibleEventRouter::install();
        ASSERT_TRUE(test::waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(20)))
            << "Qt tells of its objects once the accessibility bus is on";
    }
};

// A text field can come to have the keyboard without a focus event: a popup menu over it tells of
// its items' focus, and closing gives the keyboard back to the field without a word. The field's
// first caret move, held for a focus event that never comes, is heard once on the next turn of the
// event loop, and its later moves at once.
TEST_F(AccessibleEventRouterTest, ACaretMoveHeldForAFocusThatNeverComesIsHeardOnce) {
    FieldWindow window;
    ASSERT_TRUE(window.open());
    QLineEdit* field = window.field;
    QPushButton* other = window.other;
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return focusHeard(field); }));

    // What a menu item's focus leaves a screen reader with: the focus somewhere else.
    QAccessibleEvent elsewhere(other, QAccessible::Focus);
    QAccessible::updateAccessibility(&elsewhere);
    ASSERT_EQ(QApplication::focusWidget(), field);

    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_TRUE(test::waitUntil([&] { return !caretsOf(field).empty(); })) << "the held move was heard";
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_TRUE(test::waitUntil([&] { return caretsOf(field).size() >= 2; }));
    EXPECT_EQ(caretsOf(field), (std::vector<int>{2, 1}));
}

// A field that takes the keyboard and loses it again within one turn of the event loop leaves a caret
// move held for a focus event that went to another control: the move is dropped, since a screen
// reader would take it for the field's focus.
TEST_F(AccessibleEventRouterTest, AHeldCaretMoveIsDroppedWhenItsFieldHasLostTheKeyboard) {
    FieldWindow window;
    ASSERT_TRUE(window.open());
    QLineEdit* field = window.field;
    QPushButton* other = window.other;
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return focusHeard(other); }));
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return focusHeard(field); }));
    QAccessibleEvent elsewhere(other, QAccessible::Focus);
    QAccessible::updateAccessibility(&elsewhere);
    heard().clear();

    QTest::keyClick(field, Qt::Key_A);
    other->setFocus(Qt::TabFocusReason);
    // Queued after the release of the held move.
    bool turned = false;
    QTimer::singleShot(0, &window.window, [&] { turned = true; });
    ASSERT_TRUE(test::waitUntil([&] { return turned; }));
    EXPECT_TRUE(caretsOf(field).empty());
}

// A menu open over a list has the keyboard, while Qt still counts the list as focused: a row of the
// list that becomes the current one meanwhile (the row it was on deleted) tells no focus, which would
// take a screen reader out of the menu; the menu's own items are heard.
TEST_F(AccessibleEventRouterTest, AListUnderAnOpenMenuTellsNoFocus) {
    QWidget window;
    auto* list = new QListWidget(&window);
    (new QVBoxLayout(&window))->addWidget(list);
    list->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus events of anything but the menu: the list's own, or its row's, which has no object.
    const auto focusOutsideMenu = [] {
        return std::count_if(heard().begin(), heard().end(), [](const Heard& line) {
            return line.type == QAccessible::Focus && qobject_cast<QMenu*>(line.object) == nullptr;
        });
    };
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentRow(0);
    ASSERT_TRUE(test::waitUntil([&] { return focusOutsideMenu() > 0; })) << "the list's row is heard";

    QMenu menu(list);
    QAction* first = menu.addAction(QStringLiteral("First"));
    menu.addAction(QStringLiteral("Second"));
    menu.popup(list->mapToGlobal(QPoint(4, 4)));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    ASSERT_EQ(QApplication::focusWidget(), list) << "Qt keeps the list as the focus widget under a menu";
    heard().clear();

    delete list->takeItem(0);
    menu.setActiveAction(first);
    ASSERT_TRUE(test::waitUntil([&] { return focusHeard(&menu); })) << "the menu's item is heard";
    EXPECT_EQ(focusOutsideMenu(), 0) << "the list under the menu told a focus";
    menu.hide();
}

// A popup menu of its own is one of its window's children while it is open: its opening and closing
// are also told as a child added to and removed from the window, after the menu's own show and hide,
// so that a screen reader that keeps the window's list of children keeps it right. A submenu, the
// child of its item whether open or not, tells only its show and hide.
TEST_F(AccessibleEventRouterTest, APopupMenuIsToldAsItsWindowsChildComingAndGoing) {
    FieldWindow window;
    ASSERT_TRUE(window.open());
    QMenu menu(window.field);
    menu.addAction(QStringLiteral("Undo"));
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    more->addAction(QStringLiteral("Other"));
    heard().clear();

    menu.popup(window.window.mapToGlobal(QPoint(4, 4)));
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    menu.setActiveAction(more->menuAction());
    ASSERT_TRUE(test::waitUntil([&] { return more->isVisible(); }));
    menu.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !menu.isVisible() && !more->isVisible(); }));

    const auto comingAndGoing = [](const QObject* object) {
        std::vector<QAccessible::Event> types;
        for (const Heard& line : heard()) {
            if (line.object == object &&
                (line.type == QAccessible::ObjectShow || line.type == QAccessible::ObjectHide ||
                 line.type == QAccessible::ObjectCreated || line.type == QAccessible::ObjectDestroyed)) {
                types.push_back(line.type);
            }
        }
        return types;
    };
    EXPECT_EQ(comingAndGoing(&menu),
              (std::vector<QAccessible::Event>{QAccessible::ObjectShow, QAccessible::ObjectCreated,
                                               QAccessible::ObjectHide, QAccessible::ObjectDestroyed}));
    EXPECT_EQ(comingAndGoing(more),
              (std::vector<QAccessible::Event>{QAccessible::ObjectShow, QAccessible::ObjectHide}));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
