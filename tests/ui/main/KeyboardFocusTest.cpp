/*
 * Checks keyboard focus in the main content view, once in each appearance scheme. SetUp fills the
 * model with one completed session whose memo has two tags, selects it, shows the view in an
 * active window and finds the library search field, where each test starts the focus. The first
 * test tabs one full round from that field. It checks that each stop is named, visited once and in
 * reading order, that its look changes while focused and returns when left, and that Shift+Tab
 * walks back. The second checks which focus reasons show the ring and that a window focus change
 * leaves it as it was.
 */
#include "app/model/AppModel.h"
#include "app/model/AppModelFixture.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "support/WaitUntil.h"
#include "ui/controls/FocusRing.h"
#include "ui/main/ContentView.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The name assistive technology reads out for the widget.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Without an accessibility interface the name is empty, which the tab test counts as an
    // unnamed stop.
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// Renders the widget as it paints now, so two grabs compare equal only when every pixel matches;
// this is how the tests see a focus ring come and go.
QImage look(QWidget* widget) {
    return widget->grab().toImage();
}

// Text for failure traces: object name, spoken name and class, or "(none)" for a null widget. The
// const_cast only serves spokenName's signature.
QString describe(const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("(none)")
                             : QStringLiteral("%1 \"%2\" (%3)")
                                   .arg(widget->objectName(), spokenName(const_cast<QWidget*>(widget)),
                                        QString::fromLatin1(widget->metaObject()->className()));
}

// Parameterised by appearance scheme, so every test runs in both light and dark.
class KeyboardFocusTest : public ::testing::TestWithParam<AppAppearanceScheme> {
protected:
    void SetUp() override {
        test::guiApp();
        // The second argument is reduced motion, left off here as in TearDown.
        Theme::instance().setAppearance(GetParam(), false);
        m_model = m_fixture.create();
        // A library with a tagged memo: the tag strip has chips and the memo pane has content.
        RecordingSession session;
        session.id = Uuid::generate();
        session.title = "Planning";
        session.duration = 1800;
        session.state = ProcessingState::complete;
        m_model->library().updateSession(session);
        MemoArtifact memo = test::memo("Memo of Planning");
        memo.tags = {"roadmap", "hiring"};
        // The memo is saved under the session's id before the selection, so selecting the session
        // finds it.
        ASSERT_TRUE(m_fixture.store->saveMemo(memo, session.id));
        m_model->library().select(session.id);
        // Waits until the selection has loaded, so the tag strip and memo pane have content before
        // the view is built.
        ASSERT_TRUE(test::selectionSettled(*m_model));

        m_view = std::make_unique<ContentView>(*m_model);
        m_view->resize(1280, 800);
        m_view->show();
        // Key clicks and QApplication::focusWidget only follow this view while it is the active
        // window, so the test stops if it never becomes active.
        QApplication::setActiveWindow(m_view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        m_search = m_view->findChild<QLineEdit*>(QStringLiteral("librarySearch"));
        ASSERT_NE(m_search, nullptr);
    }

    void TearDown() override {
        m_view.reset();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }

    // Tab from the focused widget until the search field has the focus again.
    std::vector<QWidget*> tabRound() {
        std::vector<QWidget*> stops;
        // Capped at 100 presses, so a chain that never comes back to the search field ends the
        // loop instead of hanging; the caller's assert then catches it.
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            // A null focus means the focus left every widget; the round stops there too. The
            // search field itself is never recorded as a stop.
            if (focused == m_search || focused == nullptr) {
                break;
            }
            stops.push_back(focused);
        }
        return stops;
    }

    test::AppModelFixture m_fixture;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ContentView> m_view;
    QLineEdit* m_search = nullptr;
};

TEST_P(KeyboardFocusTest, TabVisitsNamedControlsInReadingOrderAndEachShowsItsFocus) {
    m_search->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == m_search; }));

    const std::vector<QWidget*> stops = tabRound();
    // Tells a full round apart from one cut short by the cap or by a null focus.
    ASSERT_EQ(QApplication::focusWidget(), m_search) << "Tab never came back to the search field";
    std::map<QString, std::size_t> index;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(describe(stops[i]).toStdString());
        // Every stop is a control a reader can name: no container or filler takes the focus.
        EXPECT_FALSE(stops[i]->objectName().isEmpty());
        EXPECT_FALSE(spokenName(stops[i]).isEmpty());
        // A widget met twice means the round looped without passing the search field.
        EXPECT_EQ(std::count(stops.begin(), stops.end(), stops[i]), 1);
        index[stops[i]->objectName()] = i;
    }

    // Reading order: the library's chips, one stop on the chosen one, its list, its footer, the
    // workspace, the memo pane, then round to the toolbar above the panes and back to the search field.
    const std::vector<QString> inOrder{
        QStringLiteral("filterChipAll"),      QStringLiteral("libraryList"),
        QStringLiteral("newRecordingButton"), QStringLiteral("librarySettingsButton"),
        QStringLiteral("recordButton"),

        QStringLiteral("memoTab-memo"),       QStringLiteral("libraryToggle"),
        QStringLiteral("memoToggle"),         QStringLiteral("storageButton")};
    // Only the relative order of the listed names is checked; other stops may sit between them.
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        SCOPED_TRACE(inOrder[i].toStdString());
        ASSERT_TRUE(index.contains(inOrder[i]));
        if (i > 0) {
            EXPECT_LT(index[inOrder[i - 1]], index[inOrder[i]]);
        }
    }
    // The chip and the list are pinned as the first two stops and the storage button as the last.
    EXPECT_EQ(index[QStringLiteral("filterChipAll")], 0U);
    EXPECT_EQ(index[QStringLiteral("libraryList")], 1U);
    EXPECT_EQ(stops.back()->objectName(), QStringLiteral("storageButton"));

    // Each stop looks different while it has the keyboard's focus, and as before once it is left.
    std::vector<QImage> before;
    // Grabbed while the search field has the focus, so each picture is the stop's unfocused look.
    for (QWidget* stop : stops) {
        before.push_back(look(stop));
    }
    for (std::size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(describe(stops[i]).toStdString());
        // After the round the focus is back on the search field, so the first Tab lands on
        // stops[0] and each next Tab on the next stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), stops[i]);
        EXPECT_NE(look(stops[i]), before[i]);
        if (i > 0) {
            // The stop just left must paint exactly as it did before it had the focus.
            EXPECT_EQ(look(stops[i - 1]), before[i - 1]);
        }
    }

    // Shift+Tab walks the same round backwards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // The focus is on the last stop after the loop, so one Shift+Tab must land on the one before
    // it.
    EXPECT_EQ(QApplication::focusWidget(), stops[stops.size() - 2]);
}

TEST_P(KeyboardFocusTest, RingFollowsHowTheFocusCame) {
    QWidget* settings = m_view->findChild<QWidget*>(QStringLiteral("librarySettingsButton"));
    ASSERT_NE(settings, nullptr);
    m_search->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == m_search; }));
    // The button's look without the focus, taken while the search field holds it.
    const QImage resting = look(settings);

    struct Case {
        const char* name;
        Qt::FocusReason reason;
        bool ring;
    };
    // Keyboard reasons show the ring; a mouse click or a programmatic focus does not.
    const Case cases[] = {
        {"Tab", Qt::TabFocusReason, true},           {"Shift+Tab", Qt::BacktabFocusReason, true},
        {"shortcut", Qt::ShortcutFocusReason, true}, {"click", Qt::MouseFocusReason, false},
        {"program", Qt::OtherFocusReason, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the focus away first makes each case a fresh focus-in, and the reason used here
        // shows no ring.
        m_search->setFocus(Qt::OtherFocusReason);
        settings->setFocus(c.reason);
        ASSERT_TRUE(settings->hasFocus());
        EXPECT_EQ(FocusRing::isShown(settings), c.ring);
        // The ring's own state and the painted pixels must agree.
        EXPECT_EQ(look(settings) != resting, c.ring);

        // The window going away and coming back leaves the ring as it was.
        for (const QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
            // ActiveWindowFocusReason is the reason sent when the window loses and regains
            // activation; it must neither add nor drop the ring.
            QFocusEvent event(type, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(settings, &event);
        }
        EXPECT_EQ(FocusRing::isShown(settings), c.ring);
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, KeyboardFocusTest,
                         ::testing::Values(AppAppearanceScheme::light, AppAppearanceScheme::dark),
                         [](const auto& info) {
                             // Names each instance after its scheme so failures read as light or
                             // dark.
                             return std::string(info.param == AppAppearanceScheme::dark ? "dark" : "light");
                         });

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
