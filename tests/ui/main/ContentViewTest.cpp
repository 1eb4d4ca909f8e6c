/*
 * Tests the main window's content view: how the library, workspace and memo panes and their two
 * dividers share the width, how divider drags set preferred widths, how toolbar toggles destroy
 * and rebuild panes with a motion, how the banner alert follows the model's message, and what
 * showing the view refreshes. Each test builds its own AppModel through the fixture and constructs
 * a ContentView on it. It then sizes and shows the view and drives it with simulated mouse and key
 * input or direct model calls. Pane widths are checked against the numbers the layout gives at
 * 1320, 920 and 1001 pixels wide.
 */
#include "app/model/AppModel.h"
#include "support/GuiApp.h"
#include "ui/controls/SquareIconButton.h"
#include "ui/library/LibraryPane.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainToolbar.h"
#include "ui/main/MainWorkspace.h"
#include "ui/main/ResizableDivider.h"
#include "ui/memo/MemoPane.h"
#include "ui/theme/Theme.h"

#include "../../app/model/AppModelFixture.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

using test::AppModelFixture;

// Holds one AppModelFixture per test; makeModel forwards the languages to it, and a test needing
// other dependencies takes them from fixture.dependencies() instead.
class ContentViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        // Every test starts in the light scheme with the second flag off; the reduce-motion test
        // turns it on and back off itself.
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }

    std::unique_ptr<AppModel> makeModel(std::vector<std::string> languages = {"en-US"}) {
        return fixture.create(std::move(languages));
    }

    AppModelFixture fixture;
};

// std::lround rounds halves away from zero, so 280.5 gives 281; the edge checks below compare
// against this rounding of running sums.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

TEST_F(ContentViewTest, PanesTakeTheRuleRoundedAndFillTheWidth) {
    auto model = makeModel();
    for (const QSize size : {QSize(1320, 820), QSize(920, 640), QSize(1001, 700)}) {
        SCOPED_TRACE(size.width());
        // Each size gets a fresh view, so no preferred width carries over from one size to the
        // next.
        ContentView view(*model);
        view.resize(size);
        view.show();
        const PaneLayout layout = view.currentLayout();
        QWidget* library = view.findChild<QWidget*>(QStringLiteral("libraryPane"));
        QWidget* workspace = view.findChild<QWidget*>(QStringLiteral("workspacePane"));
        QWidget* memo = view.findChild<QWidget*>(QStringLiteral("memoPane"));
        ASSERT_TRUE(library && workspace && memo);

        // Edges are the rounded running sums of inset, panes and dividers.
        const double libraryRight = 6 + layout.sidebarWidth;
        // Each 8 is the divider between neighbouring panes; the 6 is the outer inset on the left,
        // and again on the right.
        const double workspaceLeft = libraryRight + 8;
        const double workspaceRight = workspaceLeft + layout.workspaceWidth;
        const double memoLeft = workspaceRight + 8;
        EXPECT_EQ(library->geometry().left(), 6);
        EXPECT_EQ(library->width(), rounded(libraryRight) - 6);
        EXPECT_EQ(workspace->geometry().left(), rounded(workspaceLeft));
        EXPECT_EQ(workspace->width(), rounded(workspaceRight) - rounded(workspaceLeft));
        EXPECT_EQ(memo->geometry().left(), rounded(memoLeft));
        EXPECT_EQ(memo->width(), rounded(memoLeft + layout.inspectorWidth) - rounded(memoLeft));
        EXPECT_EQ(view.libraryDivider()->geometry().left(), library->geometry().right() + 1);
        EXPECT_EQ(view.memoDivider()->geometry().right() + 1, memo->geometry().left());
        // At 1320 this is 6 + 280 + 8 + 692 + 8 + 320 + 6 = 1320, so rounding never gains or loses
        // a pixel across the row.
        EXPECT_EQ(6 + library->width() + 8 + workspace->width() + 8 + memo->width() + 6, size.width());
        EXPECT_EQ(workspace->geometry().bottom() + 1, size.height() - 6);
        // The workspace sits directly under the toolbar and stops 6 pixels above the bottom edge.
        EXPECT_EQ(workspace->geometry().top(), MainToolbar::kHeight);
        // The paddings are chosen on the unrounded width.
        EXPECT_DOUBLE_EQ(view.workspacePane()->paneWidth(), layout.workspaceWidth);
    }
    ContentView wide(*model);
    wide.resize(1320, 820);
    wide.show();
    // These exact widths at 1320 are the baseline the later tests build on, such as 692 + 328 for
    // the workspace without the memo.
    EXPECT_EQ(wide.libraryPane()->width(), 280);
    EXPECT_EQ(wide.workspacePane()->width(), 692);
    EXPECT_EQ(wide.memoPane()->width(), 320);
}

// A press, one move by `distance` in window coordinates and a release on `divider`.
void drag(QWidget* divider, int distance) {
    const QPoint start(4, 100);
    QTest::mousePress(divider, Qt::LeftButton, {}, start);
    QTest::mouseMove(divider, start + QPoint(distance, 0));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, start + QPoint(distance, 0));
}

TEST_F(ContentViewTest, DraggingADividerSetsThePreferredWidth) {
    auto model = makeModel();
    ContentView view(*model);
    view.resize(1320, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Dragging the memo divider left by 50 widens the memo from 320 to 370, and after the release
    // no edge is being resized.
    drag(view.memoDivider(), -50);
    EXPECT_DOUBLE_EQ(view.inspectorWidth(), 370);
    EXPECT_EQ(view.memoPane()->width(), 370);
    EXPECT_FALSE(view.resizingEdge());

    // 280 + 200 = 380 and 380 - 100 = 280; the next 280 - 100 would be 180, but the preferred
    // width stops at 220.
    drag(view.libraryDivider(), 200);
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 380);
    drag(view.libraryDivider(), -100);
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 280);
    drag(view.libraryDivider(), -100);
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 220);

    // A move that did not start with a press on the divider changes nothing.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(60, 100), view.libraryDivider()->mapTo(&view, QPointF(60, 100)),
        view.libraryDivider()->mapToGlobal(QPointF(60, 100)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The event has the left button held but none changed; with no press on the divider before it,
    // it must leave both the width and resizingEdge as they were.
    QApplication::sendEvent(view.libraryDivider(), &move);
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 220);
    EXPECT_FALSE(view.resizingEdge());
}

TEST_F(ContentViewTest, DragUsesTheDragBranchAndReleaseKeepsWhatWasShown) {
    auto model = makeModel();
    ContentView view(*model);
    view.resize(920, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ResizableDivider* divider = view.libraryDivider();
    const QPoint start(4, 100);
    QTest::mousePress(divider, Qt::LeftButton, {}, start);
    // The press alone marks the leading pane, the library, as the edge being resized.
    EXPECT_EQ(view.resizingEdge(), ResizableDividerEdge::leadingPane);
    QTest::mouseMove(divider, start + QPoint(300, 0));
    // The 300 pixel move asks for 580 but the preferred width stops at 380; at 920 wide only 292
    // of it is shown, and the memo shrinks to 240.
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 380);
    EXPECT_NEAR(view.currentLayout().sidebarWidth, 292, 1e-9);
    EXPECT_EQ(view.libraryPane()->width(), 292);
    EXPECT_EQ(view.memoPane()->width(), 240);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, start + QPoint(300, 0));
    EXPECT_FALSE(view.resizingEdge());
    // Release stores the shown 292 as the preferred width; the layout outside a drag then divides
    // the space by its own rule, giving 220 + 72 * 72 / 152, about 254.1, rather than 292.
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 292);
    EXPECT_NEAR(view.currentLayout().sidebarWidth, 220 + 72 * 72.0 / 152, 1e-9);
}

TEST_F(ContentViewTest, ToolbarTextsInEachLanguage) {
    const struct {
        std::string language;
        const char* hideLibrary;
        const char* showLibrary;
        const char* hideMemo;
        const char* showMemo;
        const char* storage;
        const char* reveal;
    } cases[] = {
        {"en-US", "Hide Library", "Show Library", "Hide Memo", "Show Memo", "Storage",
         "Reveal local storage"},
        {"pt-BR", "Ocultar biblioteca", "Mostrar biblioteca", "Ocultar memo", "Mostrar memo", "Armazenamento",
         "Mostrar armazenamento local"},
        {"es-ES", "Ocultar biblioteca", "Mostrar biblioteca", "Ocultar memo", "Mostrar memo",
         "Almacenamiento", "Mostrar almacenamiento local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        AppModelFixture local;
        auto model = local.create({c.language});
        ContentView view(*model);
        MainToolbar* toolbar = view.toolbar();
        // Each button is checked on both its accessible name and its tooltip; for the storage
        // button the two differ.
        const auto expect = [](SquareIconButton* button, const char* name, const char* tip) {
            EXPECT_EQ(button->accessibleName(), QString::fromUtf8(name));
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip));
        };
        // Both panes are shown at first, so the toggles offer to hide; after one click each they
        // offer to show.
        expect(toolbar->libraryToggle(), c.hideLibrary, c.hideLibrary);
        expect(toolbar->memoToggle(), c.hideMemo, c.hideMemo);
        expect(toolbar->storageButton(), c.storage, c.reveal);
        toolbar->libraryToggle()->click();
        toolbar->memoToggle()->click();
        expect(toolbar->libraryToggle(), c.showLibrary, c.showLibrary);
        expect(toolbar->memoToggle(), c.showMemo, c.showMemo);
    }
}

TEST_F(ContentViewTest, HidingDestroysAPaneAndShowingBuildsAFreshOneAtTheKeptWidth) {
    auto model = makeModel();
    ContentView view(*model);
    view.resize(1320, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // 280 + 40 = 320 becomes the kept library width that the rebuilt pane must come back with.
    drag(view.libraryDivider(), 40);
    ASSERT_EQ(view.libraryPane()->width(), 320);
    const int workspaceBefore = view.workspacePane()->width();

    // The QPointer turns null when the pane is deleted, which shows that hiding destroys the
    // widget rather than only hiding it.
    QPointer<LibraryPane> oldLibrary = view.libraryPane();
    view.toolbar()->libraryToggle()->click();
    EXPECT_TRUE(view.isAnimatingPanes());
    ASSERT_TRUE(test::waitUntil([&] { return !view.isAnimatingPanes(); }, 3000ms));
    EXPECT_TRUE(oldLibrary.isNull());
    EXPECT_EQ(view.libraryPane(), nullptr);
    EXPECT_EQ(view.libraryDivider(), nullptr);
    // The workspace takes over the pane's 320 plus its 8 pixel divider and then starts at the
    // outer inset.
    EXPECT_EQ(view.workspacePane()->width(), workspaceBefore + 320 + 8);
    EXPECT_EQ(view.workspacePane()->geometry().left(), 6);

    view.toolbar()->libraryToggle()->click();
    // The new pane exists as soon as the toggle is clicked, before its motion has finished.
    ASSERT_NE(view.libraryPane(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !view.isAnimatingPanes(); }, 3000ms));
    EXPECT_EQ(view.libraryPane()->width(), 320);
    EXPECT_EQ(view.workspacePane()->width(), workspaceBefore);

    view.toolbar()->memoToggle()->click();
    // finishPaneAnimation ends the running motion at once, so the memo is gone without any
    // waiting.
    view.finishPaneAnimation();
    EXPECT_EQ(view.memoPane(), nullptr);
    EXPECT_EQ(view.workspacePane()->geometry().right() + 1, 1320 - 6);
}

TEST_F(ContentViewTest, PaneMotionRunsUnderReduceMotionAndInterpolatesTheWidths) {
    // The true flag is the setting the test name calls reduce motion; the pane motion must still
    // run under it.
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    auto model = makeModel();
    ContentView view(*model);
    view.resize(1320, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setShowsMemo(false);
    ASSERT_TRUE(view.isAnimatingPanes());
    // Halfway through the motion the workspace lies between its widths before and after. The
    // motion is set there by hand: on a busy machine the frames in between may all be skipped.
    const auto motions = view.findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(motions.size(), 1);
    // The hide runs exactly one direct-child QVariantAnimation; setting it to half its duration
    // gives a midpoint that does not depend on frame timing.
    motions.front()->setCurrentTime(motions.front()->duration() / 2);
    EXPECT_GT(view.workspacePane()->width(), 692);
    // 328 is the memo's 320 plus its divider's 8.
    EXPECT_LT(view.workspacePane()->width(), 692 + 328);
    ASSERT_TRUE(test::waitUntil([&] { return !view.isAnimatingPanes(); }, 3000ms));
    EXPECT_EQ(view.workspacePane()->width(), 692 + 328);
    // Resets the flag here, since SetUp of the next test only sets the light scheme.
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
}

TEST_F(ContentViewTest, PressingADividerEndsARunningShowOrHide) {
    auto model = makeModel();
    ContentView view(*model);
    view.resize(1320, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setShowsMemo(false);
    ASSERT_TRUE(view.isAnimatingPanes());
    // The press completes the memo hide at once: no motion left, memo destroyed, and the workspace
    // already at 692 + 328.
    QTest::mousePress(view.libraryDivider(), Qt::LeftButton, {}, QPoint(4, 100));
    EXPECT_FALSE(view.isAnimatingPanes());
    EXPECT_EQ(view.memoPane(), nullptr);
    EXPECT_EQ(view.workspacePane()->width(), 692 + 328);
    QTest::mouseRelease(view.libraryDivider(), Qt::LeftButton, {}, QPoint(4, 100));
    // A press and release with no move between leaves the preferred library width at 280.
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 280);
}

TEST_F(ContentViewTest, BannerIsOneAlertThatClearsTheMessage) {
    auto model = makeModel();
    ContentView view(*model);
    view.resize(920, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The markup must come back unchanged, since the box shows plain text.
    model->setBannerMessage(QStringLiteral("<b>Disk</b> & full"));
    QMessageBox* box = view.bannerBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("<b>Disk</b> & full"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Parlo Radoz"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));

    // A second banner replaces the text of the open alert.
    model->setBannerMessage(QStringLiteral("Second"));
    EXPECT_EQ(view.bannerBox(), box);
    EXPECT_EQ(box->text(), QStringLiteral("Second"));
    // view.window() is the view itself, as it is shown as a top-level widget, so one alert is
    // counted twice and 2 means exactly one box.
    EXPECT_EQ(view.findChildren<QMessageBox*>().size() + view.window()->findChildren<QMessageBox*>().size(),
              2);

    // Answering the alert clears the model's message and drops the view's pointer to the box.
    box->buttons().first()->click();
    EXPECT_FALSE(model->bannerMessage());
    EXPECT_EQ(view.bannerBox(), nullptr);

    model->setBannerMessage(QStringLiteral("Third"));
    QMessageBox* escaped = view.bannerBox();
    ASSERT_NE(escaped, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return escaped->isVisible(); }, 3000ms));
    // Escape, like the OK button, clears the model's message.
    QTest::keyClick(escaped, Qt::Key_Escape);
    EXPECT_FALSE(model->bannerMessage());

    // Cleared elsewhere: the alert goes away.
    model->setBannerMessage(QStringLiteral("Fourth"));
    ASSERT_NE(view.bannerBox(), nullptr);
    // Clearing the message from the model closes the alert with no answer from the user.
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(view.bannerBox(), nullptr);
}

TEST_F(ContentViewTest, QueuedAlertsOpenOneAfterTheOther) {
    auto model = makeModel();
    ContentView view(*model);
    // Messages queued before the view is shown wait until it appears; the third, equal to the
    // first, brings no third alert in this run.
    model->queueBannerMessage(QStringLiteral("First"));
    model->queueBannerMessage(QStringLiteral("Second"));
    model->queueBannerMessage(QStringLiteral("First"));
    view.resize(920, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    for (const QString& expected : {QStringLiteral("First"), QStringLiteral("Second")}) {
        SCOPED_TRACE(expected.toStdString());
        ASSERT_TRUE(
            test::waitUntil([&] { return view.bannerBox() && view.bannerBox()->isVisible(); }, 3000ms));
        // The QPointer lets the loop wait for the answered box to be deleted before expecting the
        // next one.
        const QPointer<QMessageBox> box = view.bannerBox();
        EXPECT_EQ(box->text(), expected);
        box->buttons().first()->click();
        ASSERT_TRUE(test::waitUntil([&] { return box.isNull(); }, 3000ms)) << "the answered alert goes";
    }
    // After the two answers nothing is left pending in the model.
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
    EXPECT_EQ(view.bannerBox(), nullptr);
}

TEST_F(ContentViewTest, ABannerRaisedBeforeTheWindowShowsWhenItAppears) {
    auto model = makeModel();
    ContentView view(*model);
    model->setBannerMessage(QStringLiteral("Early"));
    // Before the first show no box exists; showing the view opens it at once with the early text.
    EXPECT_EQ(view.bannerBox(), nullptr);
    view.resize(920, 640);
    view.show();
    ASSERT_NE(view.bannerBox(), nullptr);
    EXPECT_EQ(view.bannerBox()->text(), QStringLiteral("Early"));
}

TEST_F(ContentViewTest, ShowingRefreshesInputsThenPermissions) {
    std::vector<std::string> calls;
    AppModelDependencies deps = fixture.dependencies();
    // Both providers record their calls, so the order of the readiness checks can be compared.
    deps.readiness.audioInputProvider = [&calls](AppLanguage) {
        calls.push_back("inputs");
        return std::vector<AudioInputDevice>{};
    };
    deps.readiness.capturePermissionProvider = [&calls, this] {
        calls.push_back("permissions");
        return fixture.permissions;
    };
    auto created = AppModel::create(std::move(deps));
    ASSERT_TRUE(created);
    AppModel& model = **created;
    ContentView view(model);
    view.resize(920, 640);
    // Clearing after construction leaves only the calls that show makes.
    calls.clear();
    view.show();
    EXPECT_EQ(calls, (std::vector<std::string>{"inputs", "permissions"}));
    // Hiding and showing again repeats the same refresh in the same order.
    view.hide();
    calls.clear();
    view.show();
    EXPECT_EQ(calls, (std::vector<std::string>{"inputs", "permissions"}));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
