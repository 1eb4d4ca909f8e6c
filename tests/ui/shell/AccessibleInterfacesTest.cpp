#include "ui/shell/AccessibleInterfaces.h"

#include "app/model/AppModelFixture.h"
#include "core/library/FileStore.h"
#include "support/AccessiblePlace.h"
#include "support/GuiApp.h"
#include "SilentTrayItem.h"
#include "support/FinishedSession.h"
#include "ui/library/SessionListView.h"
#include "ui/memo/SegmentedTabButton.h"
#include "ui/settings/SettingsCaptureModeRow.h"
#include "ui/settings/SettingsMenuField.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/shell/VuzadAdozeApp.h"
#include "ui/window/ThemedScrollArea.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

QString roleName(QAccessible::Role role) {
    return QString::number(static_cast<int>(role), 16);
}

// Every object below `root`, depth first, each with the path of names that leads to it.
void walk(QAccessibleInterface* root, const QString& path,
          const std::function<void(QAccessibleInterface&, const QString&)>& visit, int depth = 0) {
    if (root == nullptr || depth > 60) {
        return;
    }
    const QString here = path + QLatin1Char('/') + roleName(root->role()) + QLatin1Char(':') +
                         root->text(QAccessible::Name).left(24);
    visit(*root, here);
    for (int i = 0; i < root->childCount(); ++i) {
        walk(root->child(i), here, visit, depth + 1);
    }
}

class AccessibleInterfacesTest : public ::testing::Test {
protected:
    void SetUp() override { test::guiApp(); }
};

// A shown scroll area whose content fits shows no scroll bar: its viewport is its only child, and
// a screen reader that asks for a child it counted a moment ago, when a bar still showed, gets none.
TEST_F(AccessibleInterfacesTest, AScrollAreaAnswersOnlyForTheChildrenItHas) {
    struct Case {
        const char* name;
        std::function<QAbstractScrollArea*()> make;
    };
    for (const Case& c : {Case{"Qt's scroll area", [] { return new QScrollArea; }},
                          Case{"the themed one", [] { return new ThemedScrollArea(Qt::Vertical, true); }}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QAbstractScrollArea> area(c.make());
        auto* content = new QLabel(QStringLiteral("Short"));
        static_cast<QScrollArea*>(area.get())->setWidget(content);
        static_cast<QScrollArea*>(area.get())->setWidgetResizable(true);
        area->resize(300, 200);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area.get());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Client);
        ASSERT_EQ(accessible->childCount(), 1);
        ASSERT_NE(accessible->child(0), nullptr);
        EXPECT_EQ(accessible->child(0)->object(), area->viewport());
        EXPECT_EQ(accessible->indexOfChild(accessible->child(0)), 0);
        for (const int index : {-1, 1, 2, 7}) {
            SCOPED_TRACE(index);
            EXPECT_EQ(accessible->child(index), nullptr);
        }

        // A bar shows for tall content: it is the second child, until it hides again.
        content->setMinimumHeight(2000);
        ASSERT_TRUE(test::waitUntil([&] { return area->verticalScrollBar()->isVisible(); }));
        ASSERT_EQ(accessible->childCount(), 2);
        ASSERT_NE(accessible->child(1), nullptr);
        EXPECT_EQ(accessible->child(1)->object(), area->verticalScrollBar()->parentWidget());
        content->setMinimumHeight(0);
        ASSERT_TRUE(test::waitUntil([&] { return !area->verticalScrollBar()->isVisible(); }));
        EXPECT_EQ(accessible->childCount(), 1);
        EXPECT_EQ(accessible->child(1), nullptr);
    }
}

// The program's main window and Settings over a library of one finished meeting, on screen and
// settled.
void openWindows(test::AppModelFixture& fixture, std::unique_ptr<VuzadAdozeApp>& app) {
    {
        auto store = FileStore::open(fixture.defaultRoot);
        ASSERT_TRUE(store);
        const auto session = test::writeFinishedSession(**store, "Budget review", "2026-03-01T09:00:00Z", 5,
                                                        {"finance", "planning"});
        ASSERT_TRUE(session);
        ASSERT_TRUE((*store)->saveSessions({*session}));
    }
    VuzadAdozeApp::Options options;
    options.trayItemFactory = [] { return std::make_unique<test::SilentTrayItem>(); };
    app = std::make_unique<VuzadAdozeApp>(fixture.create(), std::move(options));
    app->openMainWindow();
    app->openSettings();
    ASSERT_NE(app->mainWindow(), nullptr);
    ASSERT_NE(app->settingsWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->settingsWindow()));
    ASSERT_TRUE(test::selectionSettled(app->model()));
}

// The windows as a screen reader walks them: no object, Qt's or the program's, answers for an index
// outside its children.
TEST_F(AccessibleInterfacesTest, NoObjectOfTheWindowsAnswersForAChildItDoesNotHave) {
    test::AppModelFixture fixture;
    std::unique_ptr<VuzadAdozeApp> opened;
    ASSERT_NO_FATAL_FAILURE(openWindows(fixture, opened));
    VuzadAdozeApp& app = *opened;

    for (QWidget* window :
         {static_cast<QWidget*>(app.mainWindow()), static_cast<QWidget*>(app.settingsWindow())}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        int visited = 0;
        QStringList answered;
        walk(QAccessible::queryAccessibleInterface(window), QString(),
             [&](QAccessibleInterface& node, const QString& path) {
                 ++visited;
                 const int count = node.childCount();
                 // The accessibility bus answers a negative index itself and never asks for it; Qt's
                 // menus, which would read before their list, are asked only past its end.
                 const bool qtMenu =
                     node.role() == QAccessible::MenuBar || node.role() == QAccessible::PopupMenu;
                 for (const int index : {-1, count, count + 3}) {
                     if (index < 0 && qtMenu) {
                         continue;
                     }
                     if (node.child(index) != nullptr) {
                         answered << QStringLiteral("%1 child(%2) of %3").arg(path).arg(index).arg(count);
                     }
                 }
             });
        EXPECT_GT(visited, 50) << "the walk reached the window's controls";
        EXPECT_TRUE(answered.isEmpty()) << answered.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(app.settingsWindow())->role(), QAccessible::Window);
}

// Over the program's own windows each kind of menu has its one place in the tree, up to the
// application: the application menu under its item of the menu bar, a library row's menu and a
// Settings picker's list as children of their windows while they are open.
TEST_F(AccessibleInterfacesTest, AMenuOverTheProgramsWindowsHasItsPlaceInTheTree) {
    test::AppModelFixture fixture;
    std::unique_ptr<VuzadAdozeApp> opened;
    ASSERT_NO_FATAL_FAILURE(openWindows(fixture, opened));
    VuzadAdozeApp& app = *opened;

    auto* applicationMenu = app.mainWindow()->findChild<QMenu*>(QStringLiteral("applicationMenu"));
    auto* rows = app.mainWindow()->findChild<SessionListView*>();
    auto* picker = app.settingsWindow()->findChild<SettingsMenuField*>();
    ASSERT_NE(applicationMenu, nullptr);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return rows->model()->rowCount() > 0; }));
    const std::unique_ptr<QMenu> rowMenu = rows->contextMenuFor(0);
    ASSERT_NE(rowMenu, nullptr);
    const struct {
        const char* name;
        QMenu* menu;
        QWidget* over;
        QObject* parent;
    } cases[] = {
        {"the application menu", applicationMenu, app.mainWindow(), applicationMenu->menuAction()},
        {"a library row's menu", rowMenu.get(), app.mainWindow(), app.mainWindow()},
        {"a Settings picker's list", picker->itemMenu(), app.settingsWindow(), app.settingsWindow()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.menu->popup(c.over->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(test::waitUntil([&] { return c.menu->isVisible(); }));
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(c.menu);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->parent(), nullptr);
        EXPECT_EQ(menu->parent()->object(), c.parent);
        EXPECT_EQ(test::misplacementUpwards(*menu).toStdString(), "");
        c.menu->hide();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

// A chosen tab or choice row is a checkable object that is checked and selected while chosen.
TEST_F(AccessibleInterfacesTest, AChoiceTellsItsCheckedAndSelectedStates) {
    SegmentedTabButton tab(QString(), QStringLiteral("Memo"));
    SettingsCaptureModeRow row(QStringLiteral("Microphone"), QStringLiteral("mic"), false,
                               AppLanguage::english);
    struct Case {
        const char* name;
        QWidget* widget;
        std::function<void(bool)> choose;
    };
    for (const Case& c : {Case{"tab", &tab, [&](bool chosen) { tab.setSelected(chosen); }},
                          Case{"choice row", &row, [&](bool chosen) { row.setSelected(chosen); }}}) {
        SCOPED_TRACE(c.name);
        for (const bool chosen : {true, false}) {
            c.choose(chosen);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
            ASSERT_TRUE(accessible);
            EXPECT_TRUE(accessible->state().checkable);
            EXPECT_EQ(accessible->state().checked, chosen);
            EXPECT_EQ(accessible->state().selected, chosen);
        }
    }
    // A press asks for the row; only its owner chooses it.
    row.click();
    EXPECT_FALSE(row.isSelected());
}

// An alert's focus is on its button; the box that holds the buttons does not say it has it too.
TEST_F(AccessibleInterfacesTest, AnAlertHasOneFocusedObject) {
    QMessageBox box;
    box.setText(QStringLiteral("Nothing was said."));
    box.setStandardButtons(QMessageBox::Ok);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    ASSERT_TRUE(
        test::waitUntil([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }));
    QStringList focused;
    walk(QAccessible::queryAccessibleInterface(&box), QString(),
         [&](QAccessibleInterface& node, const QString& path) {
             if (node.state().focused) {
                 focused << path;
             }
         });
    EXPECT_EQ(focused.size(), 1) << focused.join(QLatin1Char('\n')).toStdString();
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
