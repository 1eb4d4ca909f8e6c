/*
 * Exercises LibraryPane and the widgets it holds: the search field, the FilterStrip of tag chips,
 * the SessionListModel and SessionListView rows, the empty state, the delete confirmation and the
 * bottom bar. Each test runs against a real library that test::RecordingAlone builds on a fixed
 * clock in UTC. The fixture needs makeModel first, then add and tag to fill the library through
 * its own calls, then makePane to put the pane in a 320 by 760 window. show() is called only where
 * focus, clicks or dialogs need an exposed window. ManyTagsWindow and tabFrom drive the wheel and
 * keyboard on a strip too wide to show at once, and SessionRowTest checks detail-line fitting
 * without a pane.
 */
#include "ui/library/LibraryPane.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppRecording.h"
#include "app/model/RecordingAlone.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"
#include "support/WaitUntil.h"
#include "ui/controls/FocusRing.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/ReadingOrder.h"
#include "ui/controls/SquareIconButton.h"
#include "ui/library/FilterChipButton.h"
#include "ui/library/FilterStrip.h"
#include "ui/library/LibraryEmptyState.h"
#include "ui/library/SearchVisualField.h"
#include "ui/library/SessionListModel.h"
#include "ui/library/SessionListView.h"
#include "ui/library/SessionRow.h"
#include "ui/controls/BusyFlag.h"
#include "ui/controls/MiniWaveIcon.h"
#include "ui/controls/StateDot.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

class LibraryPaneTest : public ::testing::Test {
protected:
    // Runs once for the suite. Forcing UTC before tzset makes a time such as 16:37Z render as 4:37
    // PM on every machine, which the date texts expected below rely on.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        test::guiApp();
    }

    // The library and the recording road the pane is handed, on a library of their own, on 12
    // December 2026, 18:00 UTC.
    void makeModel(const std::vector<std::string>& languages = {"en-US"}) {
        // Each call replaces any earlier library, so a test can rebuild it in another language.
        // Because the ASSERT below only returns from this helper, callers that must stop on
        // failure wrap the call in ASSERT_NO_FATAL_FAILURE.
        m_areas = std::make_unique<test::RecordingAlone>();
        // The fixed now decides which rows count as today and which dates leave out their year.
        m_areas->now = test::at("2026-12-12T18:00:00Z");
        ASSERT_TRUE(m_areas->create(languages));
    }

    AppLibrary& library() { return *m_areas->library; }
    AppRecording& recording() { return *m_areas->recording; }

    // A long action starts or ends, as the model's busy flag tells it.
    void setBusy(bool busy) {
        // busyActions is a counter, so matched true and false calls balance. Changing it alone
        // notifies nobody; emitting changed makes listeners re-read the flag, whose lambda reads
        // isBusy.
        m_areas->busyActions += busy ? 1 : -1;
        emit m_busy.changed();
    }

    RecordingSession add(const std::string& title, const std::string& startedAt,
                         ProcessingState state = ProcessingState::complete) {
        RecordingSession session;
        session.id = Uuid::generate();
        session.title = title;
        session.startedAt = test::at(startedAt);
        // 3725 seconds is 1 h 2 min 5 s, which the rows show as 01:02:05.
        session.duration = 3725;
        session.state = state;
        // updateSession with a fresh id adds the session, so it appears as a new row.
        library().updateSession(session);
        return session;
    }

    // Adds a memo with tags for a session and has the library read it again.
    void tag(const RecordingSession& session, std::vector<std::string> tags) {
        MemoArtifact memo = test::memo("Memo of " + session.title);
        memo.tags = std::move(tags);
        // The memo goes straight to the store, which the library does not notice. Selecting the
        // session makes it read the memo again, and selectionSettled waits for that, so the
        // session is left selected afterwards.
        ASSERT_TRUE(m_areas->store->saveMemo(memo, session.id));
        library().select(session.id);
        ASSERT_TRUE(m_areas->selectionSettled());
    }

    LibraryPane& makePane() {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // The window owns the pane, so resetting m_window deletes it and leaves m_pane dangling;
        // the language test clears m_pane first for that reason.
        m_pane = new LibraryPane(library(), recording(), m_busy, m_areas->language, m_window.get());
        layout->addWidget(m_pane);
        m_window->resize(320, 760);
        return *m_pane;
    }

    void show() {
        m_window->show();
        // As an ASSERT inside a void helper, a failure here ends only this helper and not the
        // calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Reads the total shown in the header label, found by object name.
    QString count() const { return m_pane->findChild<QLabel*>(QStringLiteral("libraryCount"))->text(); }

    std::vector<QString> titles() const {
        std::vector<QString> result;
        SessionListModel* rows = m_pane->listModel();
        for (int row = 0; row < rows->rowCount(); ++row) {
            // session(row) returns null for rows with no session, such as the Today header, so
            // titles() lists recordings only, in row order.
            if (const RecordingSession* session = rows->session(row)) {
                result.push_back(QString::fromStdString(session->title));
            }
        }
        return result;
    }

    std::unique_ptr<test::RecordingAlone> m_areas;
    // The lambda reads m_areas each time it runs rather than once, so the flag must not be queried
    // before makeModel has created the library.
    BusyFlag m_busy{[this] { return m_areas->isBusy(); }};
    std::unique_ptr<QWidget> m_window;
    // Non-owning; m_window owns the pane.
    LibraryPane* m_pane = nullptr;
};

// Cases run in order on the same pane, each keeping the state the previous one left behind. Spaces
// alone with no tag show the list, yet the same spaces with an unmatched tag give "No results"
// instead of "No matching tags", so an untrimmed search picks the empty state. "(.*" and "<b>"
// show the search matches text literally, and the count always stays the library's total of 2, not
// the rows shown.
TEST_F(LibraryPaneTest, PlaceholderFollowsTheUntrimmedSearchAndTheCountStaysTheTotal) {
    makeModel();
    LibraryPane& pane = makePane();
    ASSERT_NE(pane.visibleEmptyState(), nullptr);
    EXPECT_EQ(pane.visibleEmptyState()->title(), "No recordings yet");
    EXPECT_EQ(pane.visibleEmptyState()->message(), "New Recording");
    EXPECT_FALSE(pane.listModel()->hasTodayLabel());
    EXPECT_EQ(count(), "0");

    const RecordingSession plans = add("<b>Q3</b> & plans", "2026-12-12T09:00:00Z");
    add("R&D review", "2026-12-11T09:00:00Z");
    // Only this session carries the R&D tag; the other title merely contains "R&D", which the tag
    // filter must not match.
    tag(plans, {"R&D"});
    EXPECT_EQ(pane.visibleEmptyState(), nullptr);
    EXPECT_EQ(count(), "2");

    const struct {
        const char* search;
        std::optional<QString> filter;
        const char* title; // null: the list shows
        const char* message;
    } cases[] = {
        {"zzz", std::nullopt, "No results", "Search recordings"},
        {"", QStringLiteral("Unmatched"), "No matching tags", "All"},
        {"   ", QStringLiteral("Unmatched"), "No results", "Search recordings"},
        {"   ", std::nullopt, nullptr, nullptr},
        {"(.*", std::nullopt, "No results", "Search recordings"},
        {"<b>", std::nullopt, nullptr, nullptr},
        {"", QStringLiteral("R&D"), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.filter.value_or(QStringLiteral("all")).toStdString());
        pane.searchField()->field()->setText(QString::fromUtf8(c.search));
        // The search changes first, while the previous case's filter is still in effect, and then
        // the filter is applied.
        pane.setSelectedFilter(c.filter);
        if (c.title) {
            ASSERT_NE(pane.visibleEmptyState(), nullptr);
            EXPECT_EQ(pane.visibleEmptyState()->title(), c.title);
            EXPECT_EQ(pane.visibleEmptyState()->message(), c.message);
        } else {
            EXPECT_EQ(pane.visibleEmptyState(), nullptr);
        }
        EXPECT_EQ(count(), "2");
    }
    pane.setSelectedFilter(std::nullopt);
    pane.searchField()->field()->setText(QStringLiteral("<b>Q3"));
    // "<b>Q3" matches the first title as plain text and does not occur in the second.
    EXPECT_EQ(titles(), std::vector<QString>{"<b>Q3</b> & plans"});

    // A pasted wall of text filters like any other search.
    pane.searchField()->field()->setText(QString(10000, QLatin1Char('a')));
    ASSERT_NE(pane.visibleEmptyState(), nullptr);
    EXPECT_EQ(pane.visibleEmptyState()->title(), "No results");
}

TEST_F(LibraryPaneTest, TodayLabelStandsOnlyAboveTodaysLeadingRows) {
    makeModel();
    add("Last year", "2024-12-12T16:37:00Z");
    add("Yesterday", "2026-12-11T16:37:00Z");
    LibraryPane& pane = makePane();
    SessionListModel& rows = *pane.listModel();
    EXPECT_FALSE(rows.hasTodayLabel());
    // A date in the fixed now's year leaves out the year, while a date in another year keeps it.
    // The time is separated from AM/PM by a narrow no-break space.
    EXPECT_EQ(rows.dateText(0), "Dec 11, 4:37\u202FPM");
    EXPECT_EQ(rows.dateText(1), "Dec 12, 2024, 4:37\u202FPM");

    add("Today", "2026-12-12T16:37:00Z");
    // The header is an extra row, so three sessions give four rows with the Today label at row 0.
    ASSERT_TRUE(rows.hasTodayLabel());
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_TRUE(rows.isHeader(0));
    EXPECT_EQ(rows.data(rows.index(0)).toString(), "Today");
    // Rows under the Today label show only their time, and older rows keep their full date text.
    const char* expected[] = {"4:37\u202FPM", "Dec 11, 4:37\u202FPM", "Dec 12, 2024, 4:37\u202FPM"};
    for (int row = 1; row < 4; ++row) {
        EXPECT_EQ(rows.dateText(row), QString::fromUtf8(expected[row - 1])) << row;
    }

    // A row of today below an older one is not under the label: it shows its date.
    library().setSessions({library().sessions()[1], library().sessions()[0], library().sessions()[2]});
    EXPECT_FALSE(rows.hasTodayLabel());
    EXPECT_EQ(rows.dateText(1), "Dec 12, 4:37\u202FPM");
}

TEST_F(LibraryPaneTest, StripDropsAVanishedTagButNotOneThatDiffersInCase) {
    // A bare strip with no pane; chip 0 is always "All", so the tags start at index 1.
    FilterStrip strip(AppLanguage::english);
    // The first list never drops the choice.
    strip.setSelection(QStringLiteral("Gone"));
    strip.setFilters({QStringLiteral("Work"), QStringLiteral("R&D")});
    EXPECT_EQ(strip.selection(), QStringLiteral("Gone"));

    QSignalSpy changes(&strip, &FilterStrip::selectionChanged);
    // chips()[1] is "Work", the first tag after "All".
    strip.chips()[1]->click();
    EXPECT_EQ(strip.selection(), QStringLiteral("Work"));
    ASSERT_EQ(changes.size(), 1);
    // Clicking the chosen chip keeps it.
    strip.chips()[1]->click();
    EXPECT_EQ(strip.selection(), QStringLiteral("Work"));

    // A tag still present in another case keeps the selection, but no chip matches it exactly, so
    // none is marked selected, not even "All".
    strip.setFilters({QStringLiteral("work")});
    EXPECT_EQ(strip.selection(), QStringLiteral("Work"));
    for (FilterChipButton* chip : strip.chips()) {
        EXPECT_FALSE(chip->isSelected()) << chip->label().toStdString();
    }
    strip.setFilters({QStringLiteral("other")});
    EXPECT_EQ(strip.selection(), std::nullopt);
    EXPECT_TRUE(strip.chips()[0]->isSelected());
    // Two changes: the first click and the drop to nothing. The repeated click and the case-only
    // change emitted nothing.
    EXPECT_EQ(changes.size(), 2);
}

// A window whose Tab goes in reading order, as the program's windows do.
class ReadingOrderWindow : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override {
        // Tab order is the reading order whenever ReadingOrder can move focus; Qt's own focus
        // chain is used only when it returns false.
        return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
    }
};

// A field, a strip of 27 tags too many to show at once, and a button, in an active window.
struct ManyTagsWindow {
    // The strip, 28 chips in all with "All", sits between a field and a button, so leaving the
    // strip by Tab shows where focus lands.
    ManyTagsWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(strip);
        layout->addWidget(after);
        layout->addStretch(1);
        before->setObjectName(QStringLiteral("before"));
        after->setObjectName(QStringLiteral("after"));
        std::vector<QString> tags;
        for (int i = 1; i <= 27; ++i) {
            tags.push_back(QStringLiteral("tag %1").arg(i));
        }
        strip->setFilters(tags);
    }

    bool open() {
        // At 260 pixels wide the chips cannot all fit, so the strip has to scroll to reach later
        // tags.
        window.resize(260, 160);
        window.show();
        window.activateWindow();
        // Key clicks and focus changes act on the active window, so tests stop unless activation
        // succeeds.
        return QTest::qWaitForWindowActive(&window);
    }

    // Assumes the strip holds exactly the QScrollArea it scrolls with; findChild returns the first
    // one found.
    QWidget* viewport() const { return strip->findChild<QScrollArea*>()->viewport(); }

    bool inView(QWidget* chip) const {
        // A chip counts as in view when its centre, mapped into viewport coordinates, lies inside
        // the viewport, so a partly clipped chip can still pass.
        return viewport()->rect().contains(chip->mapTo(viewport(), chip->rect().center()));
    }

    FilterChipButton* chip(const QString& tag) const {
        for (FilterChipButton* each : strip->chips()) {
            if (each->entry() == tag) {
                return each;
            }
        }
        return nullptr;
    }

    // The chips that Tab stops on.
    std::vector<FilterChipButton*> stops() const {
        std::vector<FilterChipButton*> result;
        for (FilterChipButton* each : strip->chips()) {
            // focusPolicy is a set of flags; only chips whose policy includes the TabFocus bit are
            // Tab stops.
            if (each->focusPolicy() & Qt::TabFocus) {
                result.push_back(each);
            }
        }
        return result;
    }

    // window must stay declared before the three widgets below, because their initializers make
    // them its children and members are built in declaration order.
    ReadingOrderWindow window;
    QLineEdit* before = new QLineEdit(&window);
    FilterStrip* strip = new FilterStrip(AppLanguage::english, &window);
    QPushButton* after = new QPushButton(QStringLiteral("After"), &window);
};

// Tab from `from`, or Shift+Tab when `forward` is false; the widget with the focus then.
QWidget* tabFrom(QWidget* from, bool forward = true) {
    // The key goes to `from` directly, and the result is read from the application, which may now
    // focus a widget in another part of the window.
    QTest::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab);
    return QApplication::focusWidget();
}

TEST_F(LibraryPaneTest, AStripOfManyTagsScrollsWithTheVerticalWheelAndTheArrows) {
    ManyTagsWindow many;
    ASSERT_TRUE(many.open());
    FilterStrip* strip = many.strip;
    QWidget* viewport = many.viewport();
    // Sends a vertical-only wheel step at the viewport's left edge and returns true only if the
    // strip accepted it, that is, consumed it rather than passing it on.
    const auto wheel = [&](QPoint angle) {
        const QPointF at(10, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        return QApplication::sendEvent(viewport, &event) && event.isAccepted();
    };
    EXPECT_EQ(strip->scrollOffset(), 0);
    // An ordinary wheel turned towards the user moves the strip on.
    EXPECT_TRUE(wheel(QPoint(0, -120)));
    const int afterOneStep = strip->scrollOffset();
    EXPECT_GT(afterOneStep, 0);
    EXPECT_TRUE(wheel(QPoint(0, 120)));
    EXPECT_EQ(strip->scrollOffset(), 0);
    // At the start, turning back is left to whatever lies below.
    EXPECT_FALSE(wheel(QPoint(0, 120)));
    // Turns the wheel until the strip stops accepting it at its end, with 200 steps as an upper
    // bound so the loop cannot spin forever.
    for (int i = 0; i < 200 && wheel(QPoint(0, -120)); ++i) {
    }
    EXPECT_TRUE(many.inView(strip->chips().back())) << "the wheel reaches the last tag";

    // Right walks the chips from "All" and chooses each, the focused chip always in view.
    QSignalSpy choices(strip, &FilterStrip::selectionChanged);
    // TabFocusReason is the reason keyboard navigation uses, so the chip gets focus as if reached
    // by Tab.
    strip->chips().front()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return strip->chips().front()->hasFocus(); }));
    EXPECT_TRUE(many.inView(strip->chips().front()));
    for (std::size_t i = 1; i < strip->chips().size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        FilterChipButton* chip = strip->chips()[i];
        ASSERT_TRUE(chip->hasFocus()) << i;
        EXPECT_TRUE(chip->isSelected()) << i;
        EXPECT_EQ(strip->selection(), chip->entry()) << i;
        EXPECT_TRUE(many.inView(chip)) << i;
    }
    // 27 Right presses from "All" choose each of the 27 tags once, and each choice emits once.
    EXPECT_EQ(choices.size(), 27);

    // Each key from one chip to another, which it chooses and makes the strip's one stop.
    const std::size_t last = strip->chips().size() - 1;
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t from;
        std::size_t to;
    } cases[] = {
        {"Right stays on the last chip", Qt::Key_Right, Qt::NoModifier, last, last},
        {"Left", Qt::Key_Left, Qt::NoModifier, last, last - 1},
        {"Home", Qt::Key_Home, Qt::NoModifier, last - 1, 0},
        {"Left stays on All", Qt::Key_Left, Qt::NoModifier, 0, 0},
        {"Down", Qt::Key_Down, Qt::NoModifier, 0, 1},
        {"Up", Qt::Key_Up, Qt::NoModifier, 1, 0},
        {"End", Qt::Key_End, Qt::NoModifier, 0, last},
        {"the keypad's Home", Qt::Key_Home, Qt::KeypadModifier, last, 0},
        {"Ctrl+Right does not leave the strip", Qt::Key_Right, Qt::ControlModifier, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterChipButton* from = strip->chips()[c.from];
        // Clicking first makes the start chip the chosen one, so after the spy is cleared it
        // counts only what the key did.
        from->click();
        from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(from->hasFocus());
        choices.clear();
        QTest::keyClick(from, c.key, c.modifiers);
        FilterChipButton* to = strip->chips()[c.to];
        EXPECT_TRUE(to->hasFocus());
        EXPECT_TRUE(FocusRing::isShown(to));
        EXPECT_EQ(strip->selection(), to->entry());
        // A key that leaves focus where it was emits nothing, because the chosen chip does not
        // change.
        EXPECT_EQ(choices.size(), c.from == c.to ? 0 : 1);
        EXPECT_EQ(many.stops(), std::vector<FilterChipButton*>{to});
        EXPECT_TRUE(many.inView(to));
    }
}

// However many tags there are, the strip is one Tab stop, on the chosen chip (or "All"); the
// keyboard in the strip stays on the chosen chip when a click chooses another or the tags change.
TEST_F(LibraryPaneTest, TheStripIsOneTabStopOnItsChosenChip) {
    ManyTagsWindow many;
    ASSERT_TRUE(many.open());
    FilterStrip* strip = many.strip;
    const struct {
        const char* name;
        std::optional<QString> chosen;
    } cases[] = {
        {"nothing chosen", std::nullopt},
        {"a tag out of view", QStringLiteral("tag 20")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        strip->setSelection(c.chosen);
        // With nothing chosen, the Tab stop is "All" at the front.
        FilterChipButton* chip = c.chosen ? many.chip(*c.chosen) : strip->chips().front();
        ASSERT_NE(chip, nullptr);
        many.before->setFocus(Qt::ShortcutFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return many.before->hasFocus(); }));
        EXPECT_EQ(tabFrom(many.before), chip);
        EXPECT_TRUE(FocusRing::isShown(chip));
        EXPECT_TRUE(many.inView(chip));
        EXPECT_EQ(tabFrom(chip), many.after);
        EXPECT_EQ(tabFrom(many.after, false), chip);
        EXPECT_EQ(tabFrom(chip, false), many.before);
    }

    // A click elsewhere in the strip takes the keyboard, ring and all, to the chip chosen.
    FilterChipButton* twenty = many.chip(QStringLiteral("tag 20"));
    ASSERT_EQ(tabFrom(many.before), twenty);
    // QPointer turns null when the chip is destroyed, which the test uses to tell when setFilters
    // removes the chip of a tag that went away.
    QPointer<FilterChipButton> two = many.chip(QStringLiteral("tag 2"));
    two->click();
    EXPECT_EQ(strip->selection(), QStringLiteral("tag 2"));
    EXPECT_TRUE(two->hasFocus());
    EXPECT_TRUE(FocusRing::isShown(two));
    EXPECT_EQ(many.stops(), std::vector<FilterChipButton*>{two});

    // A new tag keeps the chip with the keyboard, and a screen reader lists the chips in the order
    // shown; a chosen tag that goes hands the keyboard to "All".
    std::vector<QString> tags = strip->filters();
    // Adding a tag at the front shifts every chip's position but keeps the existing chip objects,
    // so `two` stays valid and keeps focus.
    tags.insert(tags.begin(), QStringLiteral("tag 0"));
    strip->setFilters(tags);
    EXPECT_TRUE(two->hasFocus());
    EXPECT_EQ(strip->selection(), QStringLiteral("tag 2"));
    std::vector<FilterChipButton*> listed;
    // The chips' parent lists its children in the order a screen reader walks; it must match
    // chips(), the order on screen.
    for (QObject* child : two->parentWidget()->children()) {
        if (auto* each = qobject_cast<FilterChipButton*>(child)) {
            listed.push_back(each);
        }
    }
    EXPECT_EQ(listed, strip->chips());
    tags.erase(std::find(tags.begin(), tags.end(), QStringLiteral("tag 2")));
    strip->setFilters(tags);
    EXPECT_TRUE(two.isNull());
    EXPECT_EQ(strip->selection(), std::nullopt);
    FilterChipButton* all = strip->chips().front();
    EXPECT_TRUE(all->hasFocus());
    EXPECT_TRUE(FocusRing::isShown(all));
    EXPECT_EQ(tabFrom(all), many.after);

    // A click with the keyboard outside the strip leaves it there.
    many.chip(QStringLiteral("tag 3"))->click();
    EXPECT_EQ(strip->selection(), QStringLiteral("tag 3"));
    EXPECT_TRUE(many.after->hasFocus());
}

TEST_F(LibraryPaneTest, ChipsShowTagsLiterallyAndFollowTheModel) {
    makeModel();
    const RecordingSession session = add("Review", "2026-12-10T10:00:00Z");
    LibraryPane& pane = makePane();
    // The single session has no memo and so no tags, which leaves only "All".
    ASSERT_EQ(pane.filterStrip()->chips().size(), 1u);
    EXPECT_EQ(pane.filterStrip()->chips()[0]->label(), "All");
    EXPECT_TRUE(pane.filterStrip()->chips()[0]->isSelected());

    // The strip follows a tag list that changes without any change to the session list.
    tag(session, {"R&D", "<b>x</b>"});
    ASSERT_EQ(pane.filterStrip()->chips().size(), 3u);
    std::map<QString, FilterChipButton*> chips;
    for (FilterChipButton* each : pane.filterStrip()->chips()) {
        chips[each->label()] = each;
    }
    EXPECT_TRUE(chips.contains("<b>x</b>"));
    ASSERT_TRUE(chips.contains("R&D"));
    FilterChipButton* chip = chips["R&D"];
    EXPECT_EQ(chip->label(), "R&D");
    EXPECT_EQ(chip->accessibleName(), "R&D");
    // In a Qt button an ampersand normally sets a mnemonic shortcut; here "R&D" must stay literal
    // text with no shortcut.
    EXPECT_TRUE(chip->shortcut().isEmpty());

    // A chosen tag that leaves the library takes the pane back to every recording.
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(pane.selectedFilter(), QStringLiteral("R&D"));
    EXPECT_EQ(titles(), std::vector<QString>{"Review"});
    library().select(std::nullopt);
    tag(session, {"other"});
    EXPECT_EQ(pane.selectedFilter(), std::nullopt);
    EXPECT_TRUE(pane.filterStrip()->chips()[0]->isSelected());
    EXPECT_EQ(titles(), std::vector<QString>{"Review"});

    // Disabled: drawn at 0.55 and deaf to hover.
    FilterChipButtonStyle style{false};
    const ButtonLook disabledHovered = style.look({false, true, false, false, AppAppearanceScheme::light});
    const ButtonLook disabled = style.look({false, false, false, false, AppAppearanceScheme::light});
    EXPECT_DOUBLE_EQ(disabledHovered.opacity, 0.55);
    EXPECT_DOUBLE_EQ(disabledHovered.scale, 1.0);
    EXPECT_EQ(disabledHovered.background, disabled.background);
    EXPECT_EQ(disabledHovered.stroke, disabled.stroke);
    // The same hovered look with the first flag set scales to 1.018, against 1.0 when that flag is
    // clear.
    EXPECT_DOUBLE_EQ(style.look({true, true, false, false, AppAppearanceScheme::light}).scale, 1.018);
}

TEST_F(LibraryPaneTest, FindShortcutFocusesTheSearchOnlyInTheMainWindow) {
    makeModel();
    LibraryPane& pane = makePane();
    // A second field in the pane's window shows whether the shortcut takes the key away from
    // whichever widget holds focus.
    auto* other = new QLineEdit(m_window.get());
    m_window->layout()->addWidget(other);
    show();
    QWidget settings;
    auto* settingsField = new QLineEdit(&settings);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    QLineEdit* search = pane.searchField()->field();

    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool focuses;
    } cases[] = {
        {"Ctrl+F", Qt::ControlModifier, true},
        {"Ctrl+Shift+F", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"F", Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->activateWindow();
        other->setFocus();
        other->clear();
        QTest::keyClick(other, Qt::Key_F, c.modifiers);
        EXPECT_EQ(m_window->focusWidget() == search, c.focuses);
        // An empty field means the shortcut consumed the key; plain F is not a shortcut and types
        // "f".
        EXPECT_EQ(other->text(), c.focuses ? "" : "f");
    }
    // Typed into the focused search, "f" is just a letter.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_F);
    EXPECT_EQ(search->text(), "f");

    // Another window keeps the key.
    settingsField->setFocus();
    other->setFocus();
    // The key goes to the other window, where the pane's shortcut must not fire, so the main
    // window's focus stays on `other`.
    QTest::keyClick(settingsField, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(m_window->focusWidget(), other);
    EXPECT_EQ(search->text(), "f");

    // With the library hidden the key does nothing for it.
    pane.hide();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(m_window->focusWidget(), other);
}

TEST_F(LibraryPaneTest, ContextMenuOffersDeletionOnlyWhenTheModelAllowsIt) {
    makeModel();
    const RecordingSession done = add("Done", "2026-12-10T10:00:00Z");
    const RecordingSession selected = add("Selected", "2026-12-10T11:00:00Z");
    // A session still in the recording state is never offered for deletion.
    const RecordingSession live = add("Live", "2026-12-10T12:00:00Z", ProcessingState::recording);
    LibraryPane& pane = makePane();
    library().select(selected.id);
    // While a recording is stopping, the selected session cannot be deleted either; only "Done"
    // stays deletable.
    recording().setIsStoppingRecording(true);
    SessionListModel& rows = *pane.listModel();

    const struct {
        const RecordingSession* session;
        bool offers;
    } cases[] = {{&live, false}, {&selected, false}, {&done, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session->title);
        std::unique_ptr<QMenu> menu = pane.listView()->contextMenuFor(rows.rowOf(c.session->id));
        ASSERT_EQ(menu != nullptr, c.offers);
        if (menu) {
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions()[0]->text(), "Delete Recording");
        }
    }
    recording().setIsStoppingRecording(false);
    // Once stopping ends, the selected session can be deleted again.
    EXPECT_NE(pane.listView()->contextMenuFor(rows.rowOf(selected.id)), nullptr);

    // The menu hands over a copy of the session to confirm.
    std::unique_ptr<QMenu> menu = pane.listView()->contextMenuFor(rows.rowOf(done.id));
    // Triggering the action opens the confirmation instead of deleting, holding a copy of the
    // session until the choice is made.
    menu->actions()[0]->trigger();
    ASSERT_TRUE(pane.sessionPendingDeletion());
    EXPECT_EQ(pane.sessionPendingDeletion()->id, done.id);
    ASSERT_NE(pane.deleteConfirmation(), nullptr);
    // Rejecting closes the dialog so no modal box outlives the test.
    pane.deleteConfirmation()->reject();
}

TEST_F(LibraryPaneTest, DeleteConfirmationNamesTheTitleLiterallyAndOnlyDeleteDeletes) {
    const struct {
        const char* language;
        AppLanguage appLanguage;
    } languages[] = {{"en-US", AppLanguage::english},
                     {"pt-BR", AppLanguage::portugueseBrazil},
                     {"es-ES", AppLanguage::spanish}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        // Teardown order matters: clear the raw pane pointer, then delete the window and pane,
        // then the library they were handed, so nothing refers to a destroyed model.
        m_pane = nullptr;
        m_window.reset();
        m_areas.reset();
        ASSERT_NO_FATAL_FAILURE(makeModel({l.language}));
        // An empty title makes the dialog name the session with the localized "this recording"
        // phrase.
        const RecordingSession untitled = add("", "2026-12-10T10:00:00Z");
        LibraryPane& pane = makePane();
        show();
        pane.confirmDeletion(untitled);
        QMessageBox* box = pane.deleteConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(),
                  AppLocalization::value(AppText::deleteRecordingQuestion, l.appLanguage));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(
            box->informativeText().contains(AppLocalization::value(AppText::thisRecording, l.appLanguage)));
        box->reject();
        m_pane = nullptr;
        m_window.reset();
        m_areas.reset();
    }
}

TEST_F(LibraryPaneTest, DeleteRemovesTheRowAndFolderWhileCancelAndEscapeKeepBoth) {
    makeModel();
    const RecordingSession keep = add("Keep", "2026-12-10T09:00:00Z");
    const RecordingSession plans = add("<b>Q3</b> & plans", "2026-12-10T10:00:00Z");
    auto folder = m_areas->store->createSessionDirectory(plans.id);
    ASSERT_TRUE(folder);
    LibraryPane& pane = makePane();
    show();

    // Finds a dialog button by object name and clicks it; the escape lambda takes the same
    // argument type and ignores it, so both fit one table.
    const auto clickOn = [&](const char* objectName) {
        QMessageBox* box = pane.deleteConfirmation();
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(objectName)), Qt::LeftButton);
    };
    const auto escape = [&](const char*) { QTest::keyClick(pane.deleteConfirmation(), Qt::Key_Escape); };
    const struct {
        const char* name;
        std::function<void(const char*)> dismiss;
        const char* button;
    } cancels[] = {{"Cancel", clickOn, "cancelDeletionButton"}, {"Escape", escape, nullptr}};
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        pane.confirmDeletion(plans);
        QMessageBox* box = pane.deleteConfirmation();
        ASSERT_NE(box, nullptr);
        QLabel* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        // The title's markup and ampersand appear word for word, since the informative label is
        // plain text.
        EXPECT_EQ(message->text(),
                  "This removes <b>Q3</b> & plans and its local audio, transcript, and memo files.");
        c.dismiss(c.button);
        // Dismissal may finish after the click or key returns, so the test waits until no deletion
        // is pending.
        EXPECT_TRUE(test::waitUntil([&] { return !pane.sessionPendingDeletion(); }));
        EXPECT_EQ(library().sessions().size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(*folder));
    }

    pane.confirmDeletion(plans);
    clickOn("deleteRecordingButton");
    EXPECT_FALSE(pane.sessionPendingDeletion());
    EXPECT_EQ(titles(), std::vector<QString>{"Keep"});
    // The folder is checked only after pending saves are flushed.
    m_areas->flushSessionSaves();
    EXPECT_FALSE(std::filesystem::exists(*folder));
    EXPECT_EQ(library().sessions().front().id, keep.id);
}

TEST_F(LibraryPaneTest, RowsBottomBarAndStatusFollowTheModel) {
    makeModel();
    const RecordingSession older = add("Older", "2026-12-10T09:00:00Z", ProcessingState::memoFailed);
    const RecordingSession newer = add("Newer", "2026-12-10T10:00:00Z");
    LibraryPane& pane = makePane();
    show();
    library().select(newer.id);
    SessionListModel& rows = *pane.listModel();
    SessionListView& list = *pane.listView();

    // The selected row draws the wave icon, the others their state dot; assistive technology
    // sees the same selection.
    EXPECT_NE(qobject_cast<MiniWaveIcon*>(list.iconFor(rows.rowOf(newer.id))), nullptr);
    EXPECT_NE(qobject_cast<StateDot*>(list.iconFor(rows.rowOf(older.id))), nullptr);
    EXPECT_TRUE(list.selectionModel()->isSelected(rows.index(rows.rowOf(newer.id))));

    // A click on a row selects it through the model.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowRect(rows.rowOf(older.id)).center());
    EXPECT_EQ(library().selectedSessionID(), older.id);
    EXPECT_TRUE(list.selectionModel()->isSelected(rows.index(rows.rowOf(older.id))));
    EXPECT_EQ(rows.data(rows.index(rows.rowOf(older.id)), Qt::AccessibleTextRole).toString(),
              "Older, Dec 10, 9:00\u202FAM, 01:02:05, Memo Failed");
    // A recording under its first title names its date and time once.
    const RecordingSession untitled =
        add(AppRecording::defaultTitle(test::at("2026-12-09T11:15:00Z"), AppLanguage::english).toStdString(),
            "2026-12-09T11:15:00Z");
    // The default title already carries the date and time, so the accessible text does not repeat
    // them after it.
    EXPECT_EQ(rows.data(rows.index(rows.rowOf(untitled.id)), Qt::AccessibleTextRole).toString(),
              "Recording Dec 9, 2026, 11:15\u202FAM, 01:02:05, Complete");

    // Long titles keep their beginning and end.
    const QString longTitle =
        QStringLiteral("Beginning ") + QString(200, QLatin1Char('x')) + QStringLiteral(" end");
    // 150 pixels cannot hold the title, so the middle is cut and replaced by one ellipsis
    // character.
    const QString elided = SessionRow::elidedTitle(longTitle, 150);
    EXPECT_TRUE(elided.startsWith(QStringLiteral("Beg")));
    EXPECT_TRUE(elided.endsWith(QStringLiteral("end")));
    EXPECT_TRUE(elided.contains(QChar(0x2026)));

    auto* newRecording = pane.findChild<GlassButton*>(QStringLiteral("newRecordingButton"));
    auto* status = pane.findChild<QLabel*>(QStringLiteral("libraryStatus"));
    EXPECT_TRUE(newRecording->isEnabled());
    EXPECT_EQ(status->text(), "On-device library");
    setBusy(true);
    // Busy work disables New Recording and switches the status text.
    EXPECT_FALSE(newRecording->isEnabled());
    EXPECT_EQ(status->text(), "Working locally");
    setBusy(false);
    recording().setRecordingSessionID(newer.id);
    // An active recording also disables the button, even when no action is busy.
    EXPECT_FALSE(newRecording->isEnabled());
    recording().setRecordingSessionID(std::nullopt);
    EXPECT_TRUE(newRecording->isEnabled());

    // The gear triggers the window's own Settings... command it was handed.
    auto* openSettings = new QAction(m_window.get());
    // The pane triggers the action it is given, so the click must reach this QAction's triggered
    // signal.
    pane.setSettingsAction(openSettings);
    QSignalSpy settings(openSettings, &QAction::triggered);
    QTest::mouseClick(pane.findChild<SquareIconButton*>(QStringLiteral("librarySettingsButton")),
                      Qt::LeftButton);
    EXPECT_EQ(settings.size(), 1);

    // The status dot of no selection is the idle one.
    library().select(std::nullopt);
    auto* dot = pane.findChild<StateDot*>(QStringLiteral("libraryStatusDot"));
    ASSERT_NE(dot, nullptr);
    // The dot exposes its state as a Qt property that reads back as the enum's integer.
    EXPECT_EQ(dot->property("state").toInt(), static_cast<int>(ProcessingState::idle));
}

TEST(SessionRowTest, DetailLineGivesWayStateFirstThenDate) {
    test::guiApp();
    // Fields in order: empty title, date, duration, state title, the state and a final false flag.
    SessionRow::Content content{QString(),
                                QStringLiteral("Dec 12, 2024, 4:37\u202FPM"),
                                QStringLiteral("01:02:05"),
                                QStringLiteral("Transcription Failed"),
                                ProcessingState::transcriptionFailed,
                                false};
    const SessionRow::DetailLine wide = SessionRow::fitDetailLine(content, 1000);
    EXPECT_EQ(wide.stateTitle, content.stateTitle);
    EXPECT_EQ(wide.date, content.date);
    // At the narrowest pane the date and duration stay whole.
    const SessionRow::DetailLine narrow = SessionRow::fitDetailLine(content, 150);
    EXPECT_EQ(narrow.date, content.date);
    EXPECT_EQ(narrow.duration, content.duration);
    EXPECT_NE(narrow.stateTitle, content.stateTitle);
    // At 60 pixels the state text disappears entirely, the date is shortened, and the duration
    // stays whole.
    const SessionRow::DetailLine tiny = SessionRow::fitDetailLine(content, 60);
    EXPECT_EQ(tiny.stateTitle, QString());
    EXPECT_EQ(tiny.duration, content.duration);
    EXPECT_NE(tiny.date, content.date);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
