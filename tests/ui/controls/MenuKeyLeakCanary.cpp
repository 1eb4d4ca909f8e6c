// Built and run in the address-sanitizer build only, where CTest expects its leak to be reported
// (see tests/ui/CMakeLists.txt). It shows that the leak list the tests read still lets a leak of the
// program's own kind through where the program's application-wide event filters run: a control's
// context menu, opened with the menu key through the filter that opens menus from the keyboard, adds
// an item it made without an owner. A menu does not own the items added to it, so once the menu is
// gone the item is lost, and the leak check must say so.
#include "support/GuiApp.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class ForgetfulControl : public QWidget {
public:
    ForgetfulControl() { setFocusPolicy(Qt::StrongFocus); }

    QPointer<QMenu> menu;
    QContextMenuEvent::Reason reason = QContextMenuEvent::Other;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        reason = event->reason();
        menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Deliberately without a parent: nothing deletes it.
        menu->addAction(new QAction(QStringLiteral("Copy")));
        menu->popup(event->globalPos());
        event->accept();
    }
};

TEST(MenuKeyLeakCanary, AnItemLeakedByAMenuOpenedWithTheMenuKeyIsReported) {
    test::guiApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* control = new ForgetfulControl;
    layout->addWidget(control);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    control->setFocus(Qt::TabFocusReason);

    QTest::keyClick(control, Qt::Key_Menu);
    ASSERT_TRUE(test::waitUntil([&] { return control->menu != nullptr && control->menu->isVisible(); }));
    EXPECT_EQ(control->reason, QContextMenuEvent::Keyboard);
    // The filter opens a keyboard request's menu on its first item: the menu was the filter's.
    EXPECT_TRUE(test::waitUntil([&] { return control->menu->activeAction() != nullptr; }));

    control->menu->close();
    EXPECT_TRUE(test::waitUntil([&] { return control->menu == nullptr; })) << "the menu is deleted";
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
