#include "ui/library/SessionListView.h"

#include "app/model/RecordingAlone.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "support/WaitUntil.h"
#include "ui/library/LibraryPane.h"
#include "ui/library/SessionListModel.h"
#include "ui/controls/BusyFlag.h"
#include "ui/controls/FocusRing.h"
#include "ui/theme/Theme.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The list as the library pane holds it, at the height the main window gives the pane, with more
// of today's sessions than it shows at once.
class SessionListViewTest : public ::testing::Test {
protected:
    static constexpr int kSessions = 14;

    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        test::guiApp();
    }

    void SetUp() override {
        // Springs jump to their ends, so a picture shows the state it is taken for.
        Theme::instance().setAppearance(AppAppearanceScheme::light, true);
        m_areas.now = test::at("2026-12-12T18:00:00Z");
        ASSERT_TRUE(m_areas.create());
        for (int i = 0; i < kSessions; ++i) {
            RecordingSession session;
            session.id = Uuid::generate();
            session.title = "Meeting " + std::to_string(i + 1);
            session.startedAt =
                test::at("2026-12-12T" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00:00Z");
            session.duration = 600;
            session.state = ProcessingState::complete;
            library().updateSession(session);
        }
        library().select(std::nullopt);

        m_view = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_view.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_pane = new LibraryPane(library(), *m_areas.recording, m_busy, m_areas.language, m_view.get());
        layout->addWidget(m_pane);
        m_view->resize(320, 720);
        m_view->show();
        QApplication::setActiveWindow(m_view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        m_list = m_view->findChild<SessionListView*>(QStringLiteral("libraryList"));
        m_search = m_view->findChild<QLineEdit*>(QStringLiteral("librarySearch"));
        ASSERT_NE(m_list, nullptr);
        ASSERT_NE(m_search, nullptr);
        m_rows = m_pane->listModel();
        ASSERT_TRUE(m_rows->hasTodayLabel());
        ASSERT_GT(m_rows->rowCount() * SessionRow::height(), m_list->viewport()->height())
            << "the list must scroll for the test to mean anything";
    }

    void TearDown() override {
        m_view.reset();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }

    AppLibrary& library() { return *m_areas.library; }

    // The row of the n-th listed session (the "Today" label is row 0).
    int sessionRow(int n) const { return n + 1; }
    int lastSessionRow() const { return m_rows->rowCount() - 1; }
    Uuid idAt(int row) const { return m_rows->session(row)->id; }

    // Tab from the search field until the list has the focus; false when Tab never gets there.
    bool tabToList() {
        m_search->setFocus(Qt::ShortcutFocusReason);
        if (!test::waitUntil([&] { return m_search->hasFocus(); })) {
            return false;
        }
        for (int i = 0; i < 30 && !m_list->hasFocus(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return m_list->hasFocus();
    }

    bool shown(int row) const { return m_list->viewport()->rect().contains(m_list->rowRect(row)); }

    QImage rowLook(int row) const { return m_list->viewport()->grab(m_list->rowRect(row)).toImage(); }

    test::RecordingAlone m_areas;
    BusyFlag m_busy{[this] { return m_areas.isBusy(); }};
    std::unique_ptr<QWidget> m_view;
    LibraryPane* m_pane = nullptr;
    SessionListView* m_list = nullptr;
    SessionListModel* m_rows = nullptr;
    QLineEdit* m_search = nullptr;
};

TEST_F(SessionListViewTest, TabRingsTheSelectedRowOrElseTheFirstAndBringsItIntoView) {
    const struct {
        const char* name;
        int selectedRow; // -1: nothing selected
        int ringedRow;
    } cases[] = {
        {"nothing selected", -1, sessionRow(0)},
        {"a row below the fold", lastSessionRow() - 1, lastSessionRow() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library().select(c.selectedRow < 0 ? std::nullopt : std::optional<Uuid>(idAt(c.selectedRow)));
        m_list->scrollToTop();
        ASSERT_TRUE(tabToList());
        EXPECT_EQ(m_list->focusedRow(), c.ringedRow);
        EXPECT_TRUE(shown(c.ringedRow));
        // Focus alone chooses nothing.
        EXPECT_EQ(library().selectedSessionID(),
                  c.selectedRow < 0 ? std::nullopt : std::optional<Uuid>(idAt(c.selectedRow)));

        // The ring is on that row and on no other; it goes when the focus leaves.
        const QImage ringed = rowLook(c.ringedRow);
        const int neighbour = c.ringedRow == sessionRow(0) ? sessionRow(1) : c.ringedRow - 1;
        const QImage neighbourRinged = rowLook(neighbour);
        m_search->setFocus(Qt::ShortcutFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return m_search->hasFocus(); }));
        EXPECT_NE(rowLook(c.ringedRow), ringed);
        EXPECT_EQ(rowLook(neighbour), neighbourRinged);
    }
    // Tab goes on from the list to the library's footer.
    ASSERT_TRUE(tabToList());
    QTest::keyClick(m_list, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("newRecordingButton"));
}

TEST_F(SessionListViewTest, KeysMoveTheFocusAndChooseTheRowAsAClickDoes) {
    const int first = sessionRow(0);
    const int last = lastSessionRow();
    const struct {
        const char* name;
        int fromRow;
        Qt::Key key;
        int toRow; // -1: further than one row, by a page
    } cases[] = {
        {"Down", first, Qt::Key_Down, first + 1},
        {"Up", first + 2, Qt::Key_Up, first + 1},
        {"Up stays on the first row, not on the label", first, Qt::Key_Up, first},
        {"Down stays on the last row", last, Qt::Key_Down, last},
        {"End", first, Qt::Key_End, last},
        {"Home", last, Qt::Key_Home, first},
        {"Page Down", first, Qt::Key_PageDown, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library().select(idAt(c.fromRow));
        ASSERT_TRUE(tabToList());
        ASSERT_EQ(m_list->focusedRow(), c.fromRow);

        QTest::keyClick(m_list, c.key);
        const int to = m_list->focusedRow();
        if (c.toRow >= 0) {
            EXPECT_EQ(to, c.toRow);
        } else {
            EXPECT_GT(to, c.fromRow + 1);
        }
        ASSERT_GT(to, 0);
        EXPECT_EQ(library().selectedSessionID(), idAt(to));
        EXPECT_TRUE(m_list->hasFocus());
        EXPECT_TRUE(test::waitUntil([&] { return shown(to); }));
    }

    // With nothing selected, the ringed first row is chosen by pressing it.
    library().select(std::nullopt);
    ASSERT_TRUE(tabToList());
    QTest::keyClick(m_list, Qt::Key_Space);
    EXPECT_EQ(library().selectedSessionID(), idAt(first));
}

// The menu key and Shift+F10 open the focused row's menu on its item; under the menu and after Escape
// the row stays the list's current one, and Return on the item asks to delete the row's session.
TEST_F(SessionListViewTest, MenuKeyOpensTheFocusedRowsMenuAndItsDeleteWorksByKeyboard) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"menu key", Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    };
    const auto openMenu = [&](const auto& c) -> QMenu* {
        QTest::keyClick(m_list, c.key, c.modifiers);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            ADD_FAILURE() << "no menu opened";
            return nullptr;
        }
        EXPECT_EQ(menu->objectName(), QStringLiteral("libraryRowMenu"));
        EXPECT_NE(menu->activeAction(), nullptr) << "the menu opened on its item";
        if (menu->activeAction() != nullptr) {
            EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("deleteRecordingAction"));
        }
        return menu;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = sessionRow(3);
        const Uuid id = idAt(row);
        library().select(idAt(row - 1));
        ASSERT_TRUE(tabToList());
        QTest::keyClick(m_list, Qt::Key_Down);
        ASSERT_EQ(m_list->focusedRow(), row);

        QMenu* menu = openMenu(c);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(m_list->currentIndex().row(), row) << "the row stays current under its menu";
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_EQ(m_list->focusedRow(), row) << "Escape gave the keyboard back to the row";
        EXPECT_EQ(library().selectedSessionID(), id);

        menu = openMenu(c);
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(m_pane->sessionPendingDeletion());
        EXPECT_EQ(m_pane->sessionPendingDeletion()->id, id);
        ASSERT_NE(m_pane->deleteConfirmation(), nullptr);
        m_pane->deleteConfirmation()->reject();
        ASSERT_TRUE(test::waitUntil([&] { return !m_pane->sessionPendingDeletion(); }));
    }
}

// A click on a row gives the list the keyboard on that row, straight from wherever it was: the row is
// the list's first and only current one, as a screen reader is told of a keyboard arriving there, and
// the keyboard is there before the choice changes what else the window shows. A press let go of off
// its row gives nothing.
TEST_F(SessionListViewTest, AClickOnARowGivesTheListTheKeyboardOnThatRow) {
    // A field that the choice of another session hides, as the detail pane's controls go with theirs.
    auto* detail = new QLineEdit(m_view.get());
    detail->setObjectName(QStringLiteral("detailField"));
    m_view->layout()->addWidget(detail);
    QObject::connect(&library(), &AppLibrary::selectedSessionIDChanged, detail, &QWidget::hide);
    const int selected = sessionRow(2);
    const int clicked = sessionRow(4);
    enum class From { search, list, hiddenByTheChoice };
    const struct {
        const char* name;
        From from;
        int releasedOn;
    } cases[] = {
        {"from the search field", From::search, clicked},
        {"from another row of the list", From::list, clicked},
        {"from a control that the choice hides", From::hiddenByTheChoice, clicked},
        {"a press let go of on another row", From::search, clicked + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library().select(idAt(selected));
        detail->show();
        m_list->scrollToTop();
        QWidget* start = c.from == From::search ? static_cast<QWidget*>(m_search) : detail;
        if (c.from == From::list) {
            ASSERT_TRUE(tabToList());
            start = m_list;
        } else {
            start->setFocus(Qt::ShortcutFocusReason);
            ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));
        }
        std::vector<int> currentRows;
        std::vector<std::string> focusMoves;
        const auto rowsFollowed =
            QObject::connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged,
                             [&](const QModelIndex& current) { currentRows.push_back(current.row()); });
        const auto focusFollowed =
            QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
                focusMoves.push_back(now != nullptr ? now->objectName().toStdString() : "(none)");
            });
        const int scrolled = m_list->verticalScrollBar()->value();

        QWidget* viewport = m_list->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, m_list->rowRect(clicked).center());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, m_list->rowRect(c.releasedOn).center());
        QObject::disconnect(rowsFollowed);
        QObject::disconnect(focusFollowed);

        if (c.releasedOn != clicked) {
            EXPECT_TRUE(start->hasFocus());
            EXPECT_EQ(library().selectedSessionID(), idAt(selected));
            EXPECT_TRUE(currentRows.empty());
            EXPECT_TRUE(focusMoves.empty());
            continue;
        }
        EXPECT_TRUE(m_list->hasFocus());
        EXPECT_EQ(m_list->focusedRow(), clicked);
        EXPECT_EQ(library().selectedSessionID(), idAt(clicked));
        EXPECT_EQ(currentRows, std::vector<int>{clicked});
        EXPECT_EQ(focusMoves, c.from == From::list ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"libraryList"});
        EXPECT_EQ(FocusRing::isShown(m_list), c.from == From::list) << "a click brings no ring; Tab's stays";
        EXPECT_EQ(m_list->verticalScrollBar()->value(), scrolled);

        // Down goes on from the row clicked.
        QTest::keyClick(m_list, Qt::Key_Down);
        EXPECT_EQ(m_list->focusedRow(), clicked + 1);
        EXPECT_EQ(library().selectedSessionID(), idAt(clicked + 1));
    }

    // With the keyboard in the list, the library choosing a session by itself moves the keyboard's row
    // there, but not the view.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, m_list->rowRect(clicked).center());
    ASSERT_TRUE(m_list->hasFocus());
    const int scrolled = m_list->verticalScrollBar()->value();
    library().select(idAt(lastSessionRow()));
    EXPECT_EQ(m_list->focusedRow(), lastSessionRow());
    EXPECT_FALSE(shown(lastSessionRow()));
    EXPECT_EQ(m_list->verticalScrollBar()->value(), scrolled);
}

TEST_F(SessionListViewTest, AListWithoutRowsTakesNoFocus) {
    ASSERT_TRUE(tabToList());
    // A search that matches nothing leaves the list without rows, and Tab passes it by.
    m_search->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClicks(m_search, QStringLiteral("no such meeting"));
    ASSERT_TRUE(test::waitUntil([&] { return m_rows->rowCount() == 0; }));
    EXPECT_EQ(m_list->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(tabToList());

    m_search->clear();
    ASSERT_TRUE(test::waitUntil([&] { return m_rows->rowCount() > 0; }));
    EXPECT_TRUE(tabToList());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
