/*
 * Checks MemoPane: which placeholder shows for the selection and the chosen harness, how the
 * current memo fills its sections and footer, what the details tab lists, and how tabs keep their
 * choice and take keyboard focus. It also checks the tab button's colours and scale by state, and
 * the tag grid's column arithmetic and eliding. PaneAreas builds the library and harness models in
 * isolation. The pane reads them live, so tests change the models after building the pane and look
 * widgets up again by object name. shown reads the items of either list section type.
 */
#include "ui/memo/MemoPane.h"

#include "app/model/AppLocalization.h"
#include "app/model/HarnessesAlone.h"
#include "app/model/LibraryAlone.h"
#include "core/theme/AppTheme.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "ui/controls/FooterLine.h"
#include "ui/controls/SpacedText.h"
#include "ui/controls/EmptyStateView.h"
#include "ui/memo/FlowLayout.h"
#include "ui/memo/MemoCheckSection.h"
#include "ui/memo/MemoSection.h"
#include "ui/memo/MemoSegmentedControl.h"
#include "ui/memo/MemoTagSection.h"
#include "ui/memo/SegmentedTabButton.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// A session with only the basics: no audio, transcript or memo, which the details tab reports as
// not available or not generated. Its 3725.9 seconds show as 62:05, so the fraction is dropped
// rather than rounded.
RecordingSession bareSession(ProcessingState state) {
    RecordingSession session;
    session.id = Uuid::generate();
    session.title = "Weekly sync";
    session.sourceMode = SourceMode::microphone;
    session.startedAt = test::at("2026-03-04T05:06:07Z");
    session.duration = 3725.9;
    session.state = state;
    return session;
}

// What the pane reads: the library and the memo harnesses, each built alone.
struct PaneAreas {
    explicit PaneAreas(const std::vector<std::string>& languages = {"en-US"})
        : libraryAlone(languages), harnessesAlone(languages) {}

    AppLibrary& library() { return *libraryAlone.library; }
    AppHarnesses& harnesses() { return *harnessesAlone.harnesses; }
    AppLanguage language() const { return libraryAlone.language; }

    test::LibraryAlone libraryAlone;
    test::HarnessesAlone harnessesAlone;
};

struct MemoPaneTest : ::testing::Test {
    // Each test gets fresh models in areas, and SetUp makes sure the shared GUI application exists
    // before any widget.
    void SetUp() override { test::guiApp(); }

    // Puts `session` in the library and selects it.
    static void select(AppLibrary& library, const RecordingSession& session) {
        // The session is listed before it is selected, so the id names a session the library
        // holds.
        library.setSessions({session});
        library.setSelectedSessionID(session.id);
    }

    // Reads a section's shown items by object name. Only the two list section types are handled,
    // so a missing name or another type records a failure and gives an empty list. The failure
    // stands even when the caller expects an empty list.
    static QStringList shown(const MemoPane& pane, const char* name) {
        QWidget* section = pane.content()->findChild<QWidget*>(name);
        if (auto* plain = qobject_cast<MemoSection*>(section)) {
            return plain->shownItems();
        }
        if (auto* check = qobject_cast<MemoCheckSection*>(section)) {
            return check->shownItems();
        }
        ADD_FAILURE() << "no section " << name;
        return {};
    }

    PaneAreas areas;
};

TEST_F(MemoPaneTest, PlaceholdersNameTheHarnessSelectedNow) {
    MemoPane pane(areas.library(), areas.harnesses(), areas.language());
    auto* placeholder = pane.content()->findChild<EmptyStateView*>("noMemoYet");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->accessibleName(), "No Memo Yet");
    // With no harness chosen, the message names Codex.
    EXPECT_EQ(placeholder->accessibleDescription(),
              AppLocalization::noMemoMessage(MemoHarness::codex, AppLanguage::english));

    // The harness is chosen before the failed session is selected, and the failure message names
    // that harness.
    areas.harnesses().setSelectedHarness(MemoHarness::opencode);
    select(areas.library(), bareSession(ProcessingState::memoFailed));
    auto* failed = pane.content()->findChild<EmptyStateView*>("memoFailed");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->accessibleName(), "Memo Failed");
    EXPECT_EQ(failed->accessibleDescription(),
              "The transcript is saved. Fix OpenCode login, limits, or output, then retry.");

    // The memo wins over the failed state once a retry produced one.
    areas.library().setCurrentMemo(test::memo("Weekly sync"));
    // Once a memo exists, no empty state of any kind remains, and the sample memo's summary shows.
    EXPECT_EQ(pane.content()->findChild<EmptyStateView*>(), nullptr);
    EXPECT_EQ(shown(pane, "memoSummary"), QStringList{"We agreed on the plan."});
}

TEST_F(MemoPaneTest, PlaceholderMessageWrapsWhole) {
    // The longest placeholder sentence, at widths from the narrowest pane up: the label is as tall
    // as its wrapped lines at the width it was given.
    PaneAreas portuguese({"pt-BR"});
    select(portuguese.library(), bareSession(ProcessingState::memoFailed));
    const QString message =
        AppLocalization::memoFailedMessage(MemoHarness::codex, AppLanguage::portugueseBrazil);
    // A new pane is built for each width, so each one lays out from scratch.
    for (const int width : {240, 300, 340, 460}) {
        SCOPED_TRACE(width);
        MemoPane pane(portuguese.library(), portuguese.harnesses(), portuguese.language());
        pane.resize(width, 600);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        QLabel* label = nullptr;
        // Keeps the last label whose text is the message.
        for (QLabel* each : pane.content()->findChildren<QLabel*>()) {
            label = each->text() == message ? each : label;
        }
        ASSERT_NE(label, nullptr);
        // Layout settles after the window is exposed, so the height match is polled until it holds
        // or the wait times out.
        EXPECT_TRUE(test::waitUntil([&] { return label->height() == label->heightForWidth(label->width()); }))
            << label->height() << " high where " << label->width() << " wide needs "
            << label->heightForWidth(label->width());
    }
}

TEST_F(MemoPaneTest, MemoSectionsInOrderWithTagsElseTopics) {
    MemoPane pane(areas.library(), areas.harnesses(), areas.language());
    MemoArtifact memo = test::memo("Weekly sync");
    memo.summary = "";
    // The empty tag is dropped and the others keep their text as is, markup included, as the
    // grid's items show below.
    memo.tags = {"a & b", "", "<i>x</i>"};
    memo.actionItems = {"Send it", "Send it"};
    // With no harness recorded on the memo, the footer names Codex.
    memo.memoHarness.reset();
    areas.library().setCurrentMemo(memo);

    EXPECT_EQ(shown(pane, "memoSummary"), QStringList{});
    auto* topics = pane.content()->findChild<MemoTagSection*>("memoTopics");
    ASSERT_NE(topics, nullptr);
    EXPECT_EQ(topics->title(), "Topics");
    EXPECT_EQ(topics->grid()->items(), (QStringList{"a & b", "<i>x</i>"}));
    EXPECT_EQ(shown(pane, "memo-decisions"), QStringList{});
    EXPECT_EQ(shown(pane, "memo-actionItems"), (QStringList{"Send it", "Send it"}));
    EXPECT_EQ(shown(pane, "memo-questions"), QStringList{"Who owns QA?"});
    auto* footer = pane.content()->findChild<FooterLine*>();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->generatedByText(), "Generated by Codex");
    EXPECT_EQ(footer->localText(), "Local");
    // Neither the bullet points nor the suggested title show.
    for (const SpacedText* text : pane.content()->findChildren<SpacedText*>()) {
        EXPECT_NE(text->plainText(), "Budget approved");
        EXPECT_NE(text->plainText(), "Weekly sync");
    }

    // Without tags, the section shows the memo's topics under the same Topics title.
    memo.tags.clear();
    areas.library().setCurrentMemo(memo);
    // The section is looked up again after each setCurrentMemo rather than reused.
    topics = pane.content()->findChild<MemoTagSection*>("memoTopics");
    EXPECT_EQ(topics->grid()->items(), (QStringList{"Budget", "Hiring"}));
    EXPECT_TRUE(topics->grid()->isVisibleTo(topics));

    // With neither tags nor topics, the section stays with its title, but its grid is hidden.
    memo.topics.clear();
    areas.library().setCurrentMemo(memo);
    topics = pane.content()->findChild<MemoTagSection*>("memoTopics");
    EXPECT_EQ(topics->title(), "Topics");
    EXPECT_FALSE(topics->grid()->isVisibleTo(topics));
}

TEST_F(MemoPaneTest, FooterInPortugueseForOpenCode) {
    PaneAreas portuguese({"pt-BR"});
    MemoPane pane(portuguese.library(), portuguese.harnesses(), portuguese.language());
    MemoArtifact memo = test::memo("Reunião");
    memo.memoHarness = MemoHarness::opencode;
    portuguese.library().setCurrentMemo(memo);
    auto* footer = pane.content()->findChild<FooterLine*>();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->generatedByText(), "Gerado pelo OpenCode");
    EXPECT_EQ(footer->localText(), "Local");
}

TEST_F(MemoPaneTest, DetailsOfTheSelectedRecording) {
    MemoPane pane(areas.library(), areas.harnesses(), areas.language());
    pane.setSelectedTab(MemoTab::details);
    EXPECT_NE(pane.content()->findChild<EmptyStateView*>("noRecordingSelected"), nullptr);
    EXPECT_EQ(pane.content()->findChild<EmptyStateView*>("noRecordingSelected")->accessibleName(),
              "No Recording Selected");

    select(areas.library(), bareSession(ProcessingState::complete));
    // The recording lines give the title, status, duration and capture mode, each labelled.
    EXPECT_EQ(shown(pane, "detailsRecording"),
              (QStringList{"Weekly sync", "Status: Complete", "Duration: 62:05", "Capture: Microphone"}));
    EXPECT_EQ(shown(pane, "detailsFiles"),
              (QStringList{"Audio: not available", "Transcript: not generated", "Memo: not generated"}));
    // No transcript is loaded, so there is no transcript section at all.
    EXPECT_EQ(pane.content()->findChild<QWidget*>("detailsTranscript"), nullptr);

    struct Case {
        std::int64_t speakers;
        QStringList lines;
    };
    // Three stored segments, of which two merge for the transcript rows: the count is of the stored ones.
    TranscriptDocument transcript = test::transcript(Uuid::generate(), "Hello");
    // test::transcript gives two segments; a copy of the last one, moved to run from 4.2 to 5,
    // makes three.
    transcript.segments.push_back(transcript.segments.back());
    transcript.segments.back().start = 4.2;
    transcript.segments.back().end = 5;
    for (const Case& c : {Case{1, {"3 segments", "1 speaker"}}, Case{2, {"3 segments", "2 speakers"}}}) {
        // The speaker line follows the diarization count, singular at 1 and plural at 2, whatever
        // the segments hold.
        transcript.diarization.speakerCount = c.speakers;
        areas.library().setCurrentTranscript(transcript);
        EXPECT_EQ(shown(pane, "detailsTranscript"), c.lines);
    }
}

// The tab belongs to the pane, not the models: a selection change leaves it alone, and a new pane
// on the same models starts on the memo tab.
TEST_F(MemoPaneTest, TabSurvivesSelectionAndResetsWithTheNextPane) {
    {
        MemoPane pane(areas.library(), areas.harnesses(), areas.language());
        EXPECT_EQ(pane.selectedTab(), MemoTab::memo);
        QTest::mouseClick(pane.tabs()->button(MemoTab::details), Qt::LeftButton);
        EXPECT_EQ(pane.selectedTab(), MemoTab::details);
        EXPECT_TRUE(pane.tabs()->button(MemoTab::details)->isSelected());
        EXPECT_FALSE(pane.tabs()->button(MemoTab::memo)->isSelected());
        select(areas.library(), bareSession(ProcessingState::complete));
        EXPECT_EQ(pane.selectedTab(), MemoTab::details);
        EXPECT_NE(pane.content()->findChild<QWidget*>("memoDetails"), nullptr);
    }
    MemoPane again(areas.library(), areas.harnesses(), areas.language());
    EXPECT_EQ(again.selectedTab(), MemoTab::memo);
}

// The tabs are one stop of the Tab chain, on the selected tab; the arrows select the tab beside the
// focused one and take the focus there, so the focused tab is always the selected one.
TEST_F(MemoPaneTest, ArrowsSelectTheTabTheyMoveTo) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    // The field and the pane are children of window, which deletes them. The field gives Tab a
    // stop before the pane.
    MemoPane* pane = new MemoPane(areas.library(), areas.harnesses(), areas.language(), &window);
    layout->addWidget(before);
    layout->addWidget(pane);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SegmentedTabButton* memo = pane->tabs()->button(MemoTab::memo);
    SegmentedTabButton* details = pane->tabs()->button(MemoTab::details);

    struct Step {
        Qt::Key key;
        SegmentedTabButton* focused;
        MemoTab selected;
    };
    const Step steps[] = {
        {Qt::Key_Left, memo, MemoTab::memo}, // nothing before the first tab
        {Qt::Key_Right, details, MemoTab::details},
        {Qt::Key_Right, details, MemoTab::details}, // nor after the last
        {Qt::Key_Left, memo, MemoTab::memo},
    };
    memo->setFocus(Qt::TabFocusReason);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key == Qt::Key_Left ? "Left" : "Right");
        // Each key goes to whatever holds focus now, so every step starts where the previous one
        // left the focus.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.focused);
        EXPECT_EQ(pane->selectedTab(), step.selected);
    }

    // Tab from the field before the pane lands on the selected tab, whichever it is.
    for (const MemoTab tab : {MemoTab::details, MemoTab::memo}) {
        // The click selects the tab. Focus then goes back to the field so that Tab moves forward
        // into the pane.
        QTest::mouseClick(pane->tabs()->button(tab), Qt::LeftButton);
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), pane->tabs()->button(tab));
    }
}

TEST_F(MemoPaneTest, TabLookByState) {
    const auto scheme = AppAppearanceScheme::light;
    // Resolves a token in the light scheme at an opacity factor.
    const auto color = [scheme](const AppThemeToken& token, double factor) {
        return Theme::toQColor(token.resolved(scheme).withOpacity(factor));
    };
    struct Case {
        bool selected;
        bool hovered;
        QColor background;
        QColor stroke;
    };
    // Selected tabs use controlFill with a strokeLight edge, stronger when hovered. Unselected
    // tabs have zero opacity until hovered, then use strokeSubtle.
    const Case cases[] = {
        {true, false, color(AppTheme::controlFill, 1.5), color(AppTheme::strokeLight, 0.9)},
        {true, true, color(AppTheme::controlFill, 1.65), color(AppTheme::strokeLight, 1.15)},
        {false, false, color(AppTheme::controlFill, 0), color(AppTheme::strokeSubtle, 0)},
        {false, true, color(AppTheme::controlFill, 0.42), color(AppTheme::strokeSubtle, 0.8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + std::to_string(c.hovered));
        // The style is built from selection alone; hover, press and reduced motion come in the
        // state.
        const SegmentedTabButtonStyle style{c.selected};
        ButtonState state{.hovered = c.hovered, .scheme = scheme};
        const ButtonLook look = style.look(state);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.stroke, c.stroke);
        EXPECT_EQ(look.foreground, color(c.selected ? AppTheme::textPrimary : AppTheme::textSecondary, 1));
        EXPECT_DOUBLE_EQ(look.scale, c.hovered ? 1.008 : 1.0);
        // pressed stays set, so the next check has both flags on: reduceMotion wins over the press
        // scale.
        state.pressed = true;
        EXPECT_DOUBLE_EQ(style.look(state).scale, 0.986);
        state.reduceMotion = true;
        EXPECT_DOUBLE_EQ(style.look(state).scale, 1.0);
    }
}

TEST_F(MemoPaneTest, TagGridColumns) {
    struct Case {
        int width;
        int columns;
        double columnWidth;
    };
    // The cases fit an 88 minimum column and an 8 gap: columns = max(1, floor((width + 8) / 96))
    // and columnWidth = (width − 8 × (columns − 1)) / columns. For example, 280 gives 3 columns of
    // 88, 183 stays at one column and 184 reaches two of 88. At 60 there is a single column
    // narrower than 88.
    for (const Case& c : {Case{208, 2, 100}, Case{280, 3, 88}, Case{88, 1, 88}, Case{60, 1, 60},
                          Case{183, 1, 183}, Case{184, 2, 88}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FlowLayout::columnCount(c.width), c.columns);
        EXPECT_DOUBLE_EQ(FlowLayout::columnWidth(c.width), c.columnWidth);
    }
    FlowLayout grid({"short", QString(80, QLatin1Char('w')), "a & b"});
    // Sized to its own height at 208, which gives two columns of 100 with every row laid out.
    grid.resize(208, grid.heightForWidth(208));
    const QStringList texts = grid.shownTexts();
    EXPECT_EQ(texts[0], "short");
    // Eighty w's do not fit a 100 column, so the chip's text is cut and ends with the ellipsis
    // character.
    EXPECT_TRUE(texts[1].endsWith(QChar(0x2026))) << texts[1].toStdString();
    EXPECT_EQ(texts[2], "a & b");
    // Two rows of chips for three tags in two columns.
    EXPECT_GT(grid.heightForWidth(208), grid.heightForWidth(300));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
