// A tap of Alt in a window with a menu bar while a screen reader's accessibility bridge holds each key
// back and delivers it again: the menu bar takes the keyboard and keeps it, however long the reader
// takes over the keys.
#include "ui/controls/MenuBarAltTap.h"
#include "support/GuiApp.h"
#include "support/KeyHolder.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(MenuBarAltTapTest, ATapOfAltTakesTheKeyboardToTheMenuBarAndKeepsIt) {
    test::guiApp();
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Quit"));
    MenuBarAltTap::install(*window.menuBar());
    auto* field = new QPushButton(QStringLiteral("Record"));
    window.setCentralWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWindow* surface = window.windowHandle();

    // As the window system has them, Alt goes down without the Alt modifier and comes up with it.
    const auto press = [&] {
        QTest::simulateEvent(surface, true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
    };
    const auto release = [&] {
        QTest::simulateEvent(surface, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
    };
    struct Case {
        const char* name;
        bool screenReader;
        // The tap, given the stand-in for the bridge when a screen reader runs.
        std::function<void(test::KeyHolder*)> tap;
    };
    const Case cases[] = {
        {"without a screen reader", false,
         [&](test::KeyHolder*) {
             press();
             release();
         }},
        {"a reader quicker than the tap: the press comes again before the release", true,
         [&](test::KeyHolder* bridge) {
             press();
             bridge->deliverNext();
             release();
             bridge->letGo();
             bridge->deliverNext();
         }},
        {"a reader slower than the tap: press and release come again after the release", true,
         [&](test::KeyHolder* bridge) {
             press();
             release();
             bridge->letGo();
             bridge->deliverNext();
             bridge->deliverNext();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(
            test::waitUntil([&] { return field->hasFocus() && QGuiApplication::focusWindow() == surface; }));
        // The window's activation has gone through the event queue: a focus change between the press and
        // the release would end the menu bar's wait for the release.
        ASSERT_TRUE(test::drainPostedEvents());
        {
            const auto bridge = c.screenReader ? std::make_unique<test::KeyHolder>() : nullptr;
            ASSERT_NO_FATAL_FAILURE(c.tap(bridge.get()));
        }
        EXPECT_TRUE(window.menuBar()->hasFocus()) << "the menu bar has the keyboard";
        // Escape gives it back for the next tap.
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
