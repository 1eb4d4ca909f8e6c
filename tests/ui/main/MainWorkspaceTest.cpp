/*
 * Tests the main workspace, the column that shows the header, capture and waveform cards, guides,
 * processing status, session error and transcript for the selected session. The fixture builds the
 * models through test::RecordingAlone with Codex reported ready, and areas() hands them, a speech
 * model and a busy flag to each workspace a test builds. Tests change the selection, session
 * state, readiness and harness settings through those models, then read the column back through
 * columnNames. Other tests call static helpers directly: header date formatting, padding by width,
 * waveform values and title elision.
 */
#include "app/model/AppSpeechModel.h"
#include "app/readiness/RuntimeReadinessSnapshot.h"
#include "core/text/AppLanguage.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "ui/controls/BusyFlag.h"
#include "ui/main/InlineMessage.h"
#include "ui/main/MainWorkspace.h"
#include "ui/main/ProcessingStatusView.h"
#include "ui/main/WorkspaceHeader.h"
#include "ui/theme/Theme.h"
#include "ui/window/ThemedScrollArea.h"

#include "../../app/model/RecordingAlone.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

class MainWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
        // Codex is ready: its install guide shows only while a test keeps it open.
        alone.codexStatus = CodexReadiness::Status::ready;
        // The status is set before create, so the first readiness check already finds Codex ready.
        ASSERT_TRUE(alone.create());
    }

    // The areas the window hands to the workspace.
    WorkspaceAreas areas() {
        // Every workspace gets references to the same models, so changes made through alone reach
        // the workspace under test.
        return {*alone.library, *alone.recording, *alone.playback, *alone.readiness,
                harnesses(),    *alone.memos,     speechModel,     busy,
                alone.language};
    }

    AppHarnesses& harnesses() { return *alone.harnesses; }

    // The readiness list the harnesses see, after a check that finds Codex in `status`.
    void setCodex(CodexReadiness::Status status) {
        alone.codexStatus = status;
        // The refresh can finish later; waiting until it no longer refreshes keeps the harnesses
        // from seeing the old status.
        alone.readiness->refreshRuntimeReadiness();
        ASSERT_TRUE(test::waitUntil([&] { return !alone.readiness->runtimeReadiness().isRefreshing; }));
    }

    WaveformCardValues waveformValues() const {
        // A static helper that reads only the three models, so no workspace has to be built.
        return MainWorkspace::waveformValues(*alone.library, *alone.recording, *alone.playback);
    }

    RecordingSession addSession(const std::string& title, ProcessingState state) {
        RecordingSession session = test::fullSession(title, "2025-03-04T14:05:00Z");
        session.state = state;
        // Cleared so the new session shows no error until a test sets one.
        session.errorMessage.reset();
        // Appended to the sessions already there, so sessions added earlier in a test stay.
        std::vector<RecordingSession> sessions = alone.library->sessions();
        sessions.push_back(session);
        alone.library->setSessions(sessions);
        return session;
    }

    QStringList columnNames(const MainWorkspace& workspace) const {
        QStringList names;
        for (QWidget* widget : workspace.columnWidgets()) {
            // A guide sits in a holder that carries its transition.
            QString name = widget->objectName();
            // A widget without a name is taken to be a holder and is listed by its first direct
            // child's name; a holder with no child gives an empty entry.
            if (name.isEmpty()) {
                if (auto* child = widget->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    name = child->objectName();
                }
            }
            names.append(name);
        }
        return names;
    }

    test::RecordingAlone alone;
    AppSpeechModel speechModel;
    // The lambda asks alone each time the flag is read rather than holding a value.
    BusyFlag busy{[this] { return alone.isBusy(); }};
};

TEST_F(MainWorkspaceTest, HeaderDateInEachLanguage) {
    const DateTime date = test::at("2025-03-04T14:05:00Z");
    // English uses 12-hour time with a narrow no-break space before PM; the other two languages
    // use 24-hour time, so 14:05 stays 14:05.
    EXPECT_EQ(formatHeaderDate(date, AppLanguage::english), QString::fromUtf8("Mar 4, 2025, 2:05\u202fPM"));
    EXPECT_EQ(formatHeaderDate(date, AppLanguage::portugueseBrazil),
              QString::fromUtf8("4 de mar. de 2025, 14:05"));
    EXPECT_EQ(formatHeaderDate(date, AppLanguage::spanish), QString::fromUtf8("4 mar 2025, 14:05"));
}

TEST_F(MainWorkspaceTest, WithoutASelectionTheColumnIsANewRecording) {
    MainWorkspace workspace(areas());
    auto* header = workspace.findChild<WorkspaceHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->titleText(), QStringLiteral("New Recording"));
    // Without a selection the header shows a date other than the sample session's, and a zero
    // duration.
    EXPECT_EQ(header->dateText(), QString::fromUtf8("Mar 4, 2026, 5:06\u202fAM"));
    EXPECT_EQ(header->durationText(), QStringLiteral("00:00:00"));
    // With Codex ready and no guide kept open, no guide or error sits in the column.
    EXPECT_EQ(columnNames(workspace),
              (QStringList{"workspaceHeader", "captureCard", "waveformCard", "emptyTranscript"}));
    EXPECT_EQ(workspace.findChild<InlineMessage*>(), nullptr);
}

TEST_F(MainWorkspaceTest, PaddingStepsUpAtTheWideWidth) {
    // The step is at 960: 959.9 still gets the narrow 16 by 14, 960 gets 18 by 16.
    EXPECT_EQ(MainWorkspace::padding(959.9).horizontal, 16);
    EXPECT_EQ(MainWorkspace::padding(959.9).vertical, 14);
    EXPECT_EQ(MainWorkspace::padding(960).horizontal, 18);
    EXPECT_EQ(MainWorkspace::padding(960).vertical, 16);
    MainWorkspace workspace(areas());
    QLayout* column = workspace.scrollArea()->widget()->layout();
    workspace.setPaneWidth(959.9);
    // Horizontal padding becomes the left and right margins, vertical the top and bottom.
    EXPECT_EQ(column->contentsMargins(), QMargins(16, 14, 16, 14));
    workspace.setPaneWidth(960);
    EXPECT_EQ(column->contentsMargins(), QMargins(18, 16, 18, 16));
}

TEST_F(MainWorkspaceTest, BothGuidesShowPermissionFirstBetweenCaptureAndWaveform) {
    // A ready tool: the install guide shows only while it is kept open.
    setCodex(CodexReadiness::Status::ready);
    MainWorkspace workspace(areas());
    workspace.resize(700, 600);
    workspace.show();
    harnesses().install(MemoHarness::codex).setKeepsGuideVisible(true);
    // Keeping the guide open makes the install guide show even though Codex is ready.
    ASSERT_TRUE(harnesses().shouldShowInstallGuide());
    alone.readiness->setShowPermissionGuide(true);
    // The permission guide comes before the install guide, both between the capture and waveform
    // cards.
    EXPECT_EQ(columnNames(workspace), (QStringList{"workspaceHeader", "captureCard", "permissionGuide",
                                                   "installGuide", "waveformCard", "emptyTranscript"}));
    alone.readiness->setShowPermissionGuide(false);
    harnesses().install(MemoHarness::codex).setKeepsGuideVisible(false);
    // The install guide goes at once; the permission guide once it has faded.
    EXPECT_EQ(workspace.findChild<QWidget*>(QStringLiteral("installGuide")), nullptr);
    const QStringList settled{"workspaceHeader", "captureCard", "waveformCard", "emptyTranscript"};
    // Up to three seconds for the permission guide's fade-out to finish; the check after it
    // reports the column if the wait ran out.
    EXPECT_TRUE(test::waitUntil([&] { return columnNames(workspace) == settled; }, 3000ms));
    EXPECT_EQ(columnNames(workspace), settled);
}

TEST_F(MainWorkspaceTest, ScrollPositionHoldsWhileChildrenComeAndGo) {
    setCodex(CodexReadiness::Status::ready);
    RecordingSession session = addSession("Weekly", ProcessingState::complete);
    alone.library->setSelectedSessionID(session.id);
    MainWorkspace workspace(areas());
    workspace.resize(700, 300);
    workspace.show();
    QScrollBar* bar = workspace.scrollArea()->verticalScrollBar();
    // Waits for the layout to give the scroll bar enough range that 120 is a real position with
    // room below it.
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 150; }, 3000ms));
    bar->setValue(120);

    // A guide and the session's error come and go above the visible part.
    harnesses().install(MemoHarness::codex).setKeepsGuideVisible(true);
    ASSERT_TRUE(workspace.findChild<QWidget*>(QStringLiteral("installGuide")));
    session.errorMessage = "The disk is full";
    alone.library->updateSession(session);
    // Lets queued layout work run before the position is read.
    QApplication::processEvents();
    // Widgets above the visible part gained and lost height, yet the position stays at 120.
    EXPECT_EQ(bar->value(), 120);
    harnesses().install(MemoHarness::codex).setKeepsGuideVisible(false);
    session.errorMessage.reset();
    alone.library->updateSession(session);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 120);
    // Lets the session saves started by updateSession finish before the test ends.
    alone.flushSessionSaves();
}

TEST_F(MainWorkspaceTest, PermissionGuideMovesInUnlessMotionIsReduced) {
    // Once with motion and once with reduced motion, each with a fresh workspace.
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        Theme::instance().setAppearance(AppAppearanceScheme::light, reduceMotion);
        // Hidden before the workspace is built, so showing it afterwards plays the entrance.
        alone.readiness->setShowPermissionGuide(false);
        MainWorkspace workspace(areas());
        workspace.resize(700, 600);
        workspace.show();
        alone.readiness->setShowPermissionGuide(true);
        auto* guide = workspace.findChild<QWidget*>(QStringLiteral("permissionGuide"));
        ASSERT_NE(guide, nullptr);
        QWidget* host = guide->parentWidget();
        // The first frame: faded out, and 8 above its place unless motion is reduced.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(host->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->opacity(), 0);
        // With motion the guide starts 8 above its place; with reduced motion it only fades.
        EXPECT_EQ(guide->y(), reduceMotion ? 0 : -8);
        // The effect is removed once the entrance ends, and the guide rests at its place.
        EXPECT_TRUE(test::waitUntil([&] { return host->graphicsEffect() == nullptr; }, 3000ms));
        EXPECT_EQ(guide->y(), 0);
    }
    // Puts reduced motion back off for the tests that follow.
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
}

TEST_F(MainWorkspaceTest, StatusOnlyWhileProcessingAndAboveTheActions) {
    const RecordingSession session = addSession("Weekly", ProcessingState::complete);
    alone.library->setSelectedSessionID(session.id);
    MainWorkspace workspace(areas());
    QWidget* actions = workspace.findChild<QWidget*>(QStringLiteral("sessionActions"));
    QWidget* transcript = workspace.findChild<QWidget*>(QStringLiteral("transcriptSection"));
    ASSERT_TRUE(actions && transcript);
    // Only the two working states, transcribing and memoGenerating, show the status.
    const struct {
        ProcessingState state;
        bool shows;
    } cases[] = {
        {ProcessingState::idle, false},
        {ProcessingState::recording, false},
        {ProcessingState::recorded, false},
        {ProcessingState::transcribing, true},
        {ProcessingState::memoGenerating, true},
        {ProcessingState::complete, false},
        {ProcessingState::recordingFailed, false},
        {ProcessingState::transcriptionFailed, false},
        {ProcessingState::memoFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.state)));
        // Each case starts from the same completed session, always with a status message set, so
        // only the state decides.
        RecordingSession changed = session;
        changed.state = c.state;
        changed.statusMessage = "Chunk 2 of 3";
        alone.library->updateSession(changed);
        auto* status = workspace.findChild<ProcessingStatusView*>();
        EXPECT_EQ(status != nullptr, c.shows);
        if (status) {
            // The status sits directly above the session actions.
            EXPECT_EQ(columnNames(workspace).indexOf("processingStatus") + 1,
                      columnNames(workspace).indexOf("sessionActions"));
            EXPECT_EQ(status->statusText(), QStringLiteral("Chunk 2 of 3"));
        }
        // The rest of the column is updated in place, never rebuilt.
        EXPECT_EQ(workspace.findChild<QWidget*>(QStringLiteral("sessionActions")), actions);
        EXPECT_EQ(workspace.findChild<QWidget*>(QStringLiteral("transcriptSection")), transcript);
    }
    alone.flushSessionSaves();
}

TEST_F(MainWorkspaceTest, ATranscribingSessionShowsTheModelDownloadsProgress) {
    RecordingSession session = addSession("Weekly", ProcessingState::transcribing);
    session.statusMessage = "Transcribing…";
    alone.library->updateSession(session);
    alone.library->setSelectedSessionID(session.id);
    MainWorkspace workspace(areas());
    auto* status = workspace.findChild<ProcessingStatusView*>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->statusText(), QString::fromUtf8("Transcribing…"));

    // While transcribing, the download progress replaces the session's own status line.
    speechModel.setSpeechModelDownloadProgress(0.427);
    EXPECT_EQ(status->statusText(), AppSpeechModel::downloadMessage(0.427, AppLanguage::english));
    EXPECT_TRUE(status->showsStatus());
    speechModel.setSpeechModelDownloadProgress(1.0);
    EXPECT_EQ(status->statusText(), AppSpeechModel::downloadMessage(1.0, AppLanguage::english));
    // The download done, the session's own line is back.
    speechModel.setSpeechModelDownloadProgress(std::nullopt);
    EXPECT_EQ(status->statusText(), QString::fromUtf8("Transcribing…"));

    // A memo being written has nothing to do with the speech model.
    session.state = ProcessingState::memoGenerating;
    session.statusMessage.reset();
    alone.library->updateSession(session);
    speechModel.setSpeechModelDownloadProgress(0.5);
    EXPECT_FALSE(status->showsStatus());
    speechModel.setSpeechModelDownloadProgress(std::nullopt);
    alone.flushSessionSaves();
}

TEST_F(MainWorkspaceTest, SessionErrorShowsEvenWhenEmpty) {
    RecordingSession session = addSession("Failed", ProcessingState::memoFailed);
    alone.library->setSelectedSessionID(session.id);
    MainWorkspace workspace(areas());
    // addSession cleared the error, so a failed state alone brings no message.
    EXPECT_EQ(workspace.findChild<InlineMessage*>(), nullptr);

    // An empty error string still counts as an error and shows a message with empty text, right
    // after the waveform card.
    session.errorMessage = "";
    alone.library->setSessions({session});
    auto* message = workspace.findChild<InlineMessage*>();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().isEmpty());
    EXPECT_EQ(message->systemImage(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(columnNames(workspace).indexOf("sessionError"),
              columnNames(workspace).indexOf("waveformCard") + 1);

    // The same message widget takes the new text, kept exactly as given, markup included.
    session.errorMessage = "<b>Disk</b> & full";
    alone.library->setSessions({session});
    EXPECT_EQ(workspace.findChild<InlineMessage*>(), message);
    EXPECT_EQ(message->text(), QStringLiteral("<b>Disk</b> & full"));

    // Without a selection the message goes and the column ends with the empty transcript again.
    alone.library->setSelectedSessionID(std::nullopt);
    EXPECT_EQ(workspace.findChild<InlineMessage*>(), nullptr);
    EXPECT_EQ(columnNames(workspace).last(), QStringLiteral("emptyTranscript"));
}

TEST_F(MainWorkspaceTest, WaveformValuesComeFromTheModelAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> live{0.1, 0.9};
    const std::vector<double> stored{0.5, 0.4, 0.3};
    alone.recording->setRecordingLevels(live);
    alone.playback->setSelectedAudioWaveform(stored);

    // No selection: the stored waveform, the player's length when it holds nothing either.
    alone.playback->setPlaybackDuration(42);
    WaveformCardValues values = waveformValues();
    EXPECT_EQ(values.levels, stored);
    EXPECT_FALSE(values.isRecording);
    EXPECT_FALSE(values.hasAudioFile);
    EXPECT_EQ(values.duration, 42);
    alone.playback->setPlaybackDuration(0);
    EXPECT_EQ(waveformValues().duration, 0);

    RecordingSession recording = addSession("Live", ProcessingState::recording);
    RecordingSession other = addSession("Other", ProcessingState::complete);
    // A duration of 61 and no original audio, but an empty normalized path that still counts as a
    // file.
    other.duration = 61;
    other.originalAudioPath.reset();
    other.normalizedAudioPath = "";
    alone.library->setSessions({recording, other});

    alone.library->setSelectedSessionID(recording.id);
    values = waveformValues();
    // Selecting the session that is recording switches to the live levels.
    EXPECT_EQ(values.levels, live);
    EXPECT_TRUE(values.isRecording);

    // The player holds another recording than the selected one.
    alone.library->setSelectedSessionID(other.id);
    alone.playback->setPlaybackSessionID(recording.id);
    alone.playback->setIsPlaybackActive(true);
    alone.playback->setPlaybackCurrentTime(12);
    alone.playback->setPlaybackDuration(99);
    values = waveformValues();
    // The player holds another session: the selected one shows not playing, time 0, and its own
    // display duration instead of the player's 99.
    EXPECT_EQ(values.levels, stored);
    EXPECT_FALSE(values.isRecording);
    EXPECT_TRUE(values.hasAudioFile); // an empty path still counts
    EXPECT_FALSE(values.isPlaying);
    EXPECT_EQ(values.currentTime, 0);
    EXPECT_EQ(values.duration, alone.recording->displayDuration(other));

    // Now it holds the selected one.
    alone.playback->setPlaybackSessionID(other.id);
    values = waveformValues();
    // Once the player holds the selected session, its playing state, time 12 and duration 99 are
    // used.
    EXPECT_TRUE(values.isPlaying);
    EXPECT_EQ(values.currentTime, 12);
    EXPECT_EQ(values.duration, 99);

    // Non-finite times count as 0.
    alone.playback->setPlaybackCurrentTime(nan);
    alone.playback->setPlaybackDuration(nan);
    other.duration = nan;
    alone.library->setSessions({recording, other});
    values = waveformValues();
    EXPECT_EQ(values.currentTime, 0);
    EXPECT_EQ(values.duration, 0);
}

TEST_F(MainWorkspaceTest, HeaderFollowsTheSelection) {
    const RecordingSession session = addSession("Quarterly <b>plan</b> & review", ProcessingState::complete);
    MainWorkspace workspace(areas());
    auto* header = workspace.findChild<WorkspaceHeader*>();
    alone.library->setSelectedSessionID(session.id);
    // The title is shown as plain text, with its markup kept.
    EXPECT_EQ(header->titleText(), QStringLiteral("Quarterly <b>plan</b> & review"));
    EXPECT_EQ(header->dateText(), QString::fromUtf8("Mar 4, 2025, 2:05\u202fPM"));
    EXPECT_EQ(header->durationText(), QStringLiteral("01:02:05"));
    // Selecting a session updates the existing header, not a new one.
    EXPECT_EQ(workspace.findChild<WorkspaceHeader*>(), header);
}

TEST_F(MainWorkspaceTest, ALongTitleTakesTwoLinesCutAtTheTail) {
    const QFont font = QApplication::font();
    // 40 repeated words with the trailing space trimmed, far longer than two lines at 200 wide.
    const QString words = QStringLiteral("planning ").repeated(40).trimmed();
    const QString shown = WorkspaceHeader::elidedToLines(words, font, 200, 2);
    // The cut ends in a horizontal ellipsis, so the tail is what is lost.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LT(shown.size(), words.size());
    QLabel label(shown);
    label.setFont(font);
    label.setWordWrap(true);
    // Laid out at 200 wide, the result fits in two line spacings, with one pixel of slack.
    EXPECT_LE(label.heightForWidth(200), 2 * QFontMetrics(font).lineSpacing() + 1);
    // Text that already fits comes back unchanged.
    EXPECT_EQ(WorkspaceHeader::elidedToLines(QStringLiteral("Short"), font, 200, 2), QStringLiteral("Short"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
