/*
 * Drives the waveform card directly with hand-built values and reads back what it would draw and
 * announce: bar heights and fills, which controls show, time texts, accessible names and values.
 * Each test owns one 600-wide card whose seek and play-toggle callbacks only record into `seeks`
 * and `toggles`, so a seek never feeds back into the card's values. Geometry is checked as plain
 * arithmetic first. Then come the paint, mouse, keyboard and accessibility paths. Last comes the
 * card's animation timeline, whose redraws are counted with an event filter and whose motion is
 * stepped on a clock the test controls.
 */
#include "ui/recording/WaveformCard.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "support/GuiApp.h"
#include "ui/recording/CircularMediaButton.h"
#include "ui/recording/WaveformSeekStrip.h"
#include "ui/theme/AnimationClock.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Theme colour for a token at an opacity, compared against the card's bar fills; it depends on the
// appearance SetUp selects.
QColor token(const AppThemeToken& t, double opacity) {
    return Theme::instance().color(t, opacity);
}

class WaveformCardTest : public ::testing::Test {
protected:
    // The theme is a process-wide singleton that some tests switch to reduce motion, so light
    // appearance with the flag off is set before each test. A width of 600 gives the 59-bar
    // geometry the paint tests expect.
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
        card.resize(600, WaveformCard::kCardHeight);
        card.setOnSeek([this](double fraction) { seeks.push_back(fraction); });
        card.setOnTogglePlayback([this] { ++toggles; });
    }
    // Restores the shared theme so a test that turned reduce motion on cannot slow or flatten the
    // bars of the next one.
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }

    // Grabbing renders the card offscreen, which runs its paint code and so refreshes
    // paintedBarHeights without showing a window.
    void paint() { (void)card.grab(); }
    WaveformSeekStrip* strip() { return card.findChild<WaveformSeekStrip*>(QStringLiteral("seekStrip")); }
    CircularMediaButton* button() {
        return card.findChild<CircularMediaButton*>(QStringLiteral("playPauseButton"));
    }
    // Builds the event by hand so moves and releases can carry any x, even outside the widget. The
    // triggering button is always left, and `buttons` is the held state, so a release passes
    // NoButton; y is fixed at 50.
    void sendMouse(QEvent::Type type, QWidget* widget, double x, Qt::MouseButtons buttons) {
        const QPointF local(x, 50);
        QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    // Initialised before `card`, so the application object exists when the card's constructor
    // runs; SetUp would be too late, because members are built before it is called.
    bool appMade = (test::guiApp(), true);
    WaveformCard card;
    // Fractions the card asked to seek to, in call order.
    std::vector<double> seeks;
    int toggles = 0;
};

// Worked pairs: a width of 600 gives a 556 plot and 804 gives 760, each 44 less than the width,
// and 2000 is capped at 760. The track is 44 less than the plot. The two sides leave 92 between
// them (556 - 2*232 = 92, 760 - 2*334 = 92). Widths of 44 or less, negatives and NaN fall back to
// a plot of 1 with 24 bars.
TEST_F(WaveformCardTest, GeometryFollowsTheOfferedWidth) {
    struct Case {
        double width;
        double plot;
        int bars;
        double track;
        double side;
    };
    const Case cases[] = {
        {600, 556, 59, 512, 232},
        {804, 760, 83, 716, 334},
        {2000, 760, 83, 716, 334},
        {44, 1, 24, 1, 0},
        {0, 1, 24, 1, 0},
        {-10, 1, 24, 1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 1, 24, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const WaveformGeometry geometry = WaveformGeometry::forWidth(c.width);
        EXPECT_DOUBLE_EQ(geometry.plotWidth, c.plot);
        EXPECT_EQ(geometry.barCount, c.bars);
        EXPECT_DOUBLE_EQ(geometry.trackWidth, c.track);
        EXPECT_DOUBLE_EQ(geometry.sideWidth, c.side);
    }
}

// Empty values are the nothing-selected case: the length is unknown and shows as dashes, yet the
// plot's accessible description still reads zero of zero.
TEST_F(WaveformCardTest, NothingSelectedShowsFlatMutedBarsAndNoControls) {
    card.setValues({});
    paint();
    ASSERT_EQ(card.paintedBarHeights().size(), 59u);
    for (double height : card.paintedBarHeights()) {
        EXPECT_DOUBLE_EQ(height, 7.0);
    }
    EXPECT_EQ(card.barFill(0, 59, 0), token(AppTheme::textMuted, 0.58));
    EXPECT_FALSE(button()->isVisibleTo(&card));
    EXPECT_FALSE(strip()->isVisibleTo(&card));
    EXPECT_EQ(card.positionText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(card.lengthText(), QStringLiteral("--:--:--"));
    auto* plot = card.findChild<QWidget*>(QStringLiteral("waveformPlot"));
    ASSERT_TRUE(plot);
    EXPECT_TRUE(plot->isVisibleTo(&card));
    EXPECT_EQ(plot->accessibleName(), QStringLiteral("Audio waveform"));
    EXPECT_EQ(plot->accessibleDescription(), QStringLiteral("00:00:00 of 00:00:00"));
}

// With no stored levels each bar sits at 0.08 of the 92 px range, 7.36 px. Fill follows progress:
// at 0 only bar 0 is in the accent, and at 0.5 the boundary falls between bars 29 and 30 of 59.
// Both fit bar i counting as played when i <= progress * 58.
TEST_F(WaveformCardTest, AudioWithoutStoredWaveformPlaysFromTheFirstBar) {
    card.setValues({.hasAudioFile = true, .duration = 90});
    paint();
    for (double height : card.paintedBarHeights()) {
        EXPECT_NEAR(height, 0.08 * 92, 1e-9);
    }
    EXPECT_EQ(card.barFill(0, 59, 0), token(AppTheme::accent, 0.88));
    EXPECT_EQ(card.barFill(1, 59, 0), token(AppTheme::textMuted, 0.58));
    EXPECT_EQ(card.barFill(29, 59, 0.5), token(AppTheme::accent, 0.88));
    EXPECT_EQ(card.barFill(30, 59, 0.5), token(AppTheme::textMuted, 0.58));
    EXPECT_TRUE(button()->isVisibleTo(&card));
    EXPECT_TRUE(strip()->isVisibleTo(&card));
    EXPECT_EQ(button()->accessibleName(), QStringLiteral("Play audio"));
    EXPECT_EQ(button()->glyph(), QStringLiteral("play.fill"));
    EXPECT_EQ(card.lengthText(), QStringLiteral("00:01:30"));

    // A second setValues updates the button's label and glyph without a repaint, and the label
    // also follows setLanguage.
    card.setValues({.hasAudioFile = true, .isPlaying = true, .currentTime = 30, .duration = 90});
    EXPECT_EQ(button()->accessibleName(), QStringLiteral("Pause audio"));
    EXPECT_EQ(button()->glyph(), QStringLiteral("pause.fill"));
    card.setLanguage(AppLanguage::spanish);
    EXPECT_EQ(button()->accessibleName(), AppLocalization::value(AppText::pauseAudio, AppLanguage::spanish));
}

// Three live levels are stretched over 59 bars, so the first, middle (29) and last bars take them
// in turn. While recording, progress stays 0 though the duration is 12. Bars 0, 8 and 16 take the
// record colour and the rest the accent at 0.92.
TEST_F(WaveformCardTest, RecordingDrawsLiveLevelsWithEveryEighthBarInTheRecordColour) {
    card.setValues({.levels = {0.2, 0.9, 0.4}, .isRecording = true, .hasAudioFile = true, .duration = 12});
    const std::vector<double> levels = card.displayLevels(0, 59);
    ASSERT_EQ(levels.size(), 59u);
    EXPECT_DOUBLE_EQ(levels.front(), 0.2);
    EXPECT_DOUBLE_EQ(levels[29], 0.9);
    EXPECT_DOUBLE_EQ(levels.back(), 0.4);
    for (int index : {0, 8, 16}) {
        EXPECT_EQ(card.barFill(index, 59, 1), token(AppTheme::record, 0.85)) << index;
    }
    EXPECT_EQ(card.barFill(1, 59, 1), token(AppTheme::accent, 0.92));
    EXPECT_EQ(card.progress(), 0);
    EXPECT_FALSE(button()->isVisibleTo(&card));
    EXPECT_FALSE(strip()->isVisibleTo(&card));
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("waveformPlot"))->accessibleName(),
              QStringLiteral("Live recording waveform"));
    EXPECT_EQ(card.lengthText(), QStringLiteral("00:00:12"));
    // No seeking while recording, even through the gesture itself.
    card.seekGesture(512, 0)(100);
    // The step path used by keys and accessibility is blocked while recording as well.
    card.adjustSeek(SeekAdjustment::increment);
    EXPECT_TRUE(seeks.empty());
}

TEST_F(WaveformCardTest, RecordingWithoutLevelsShowsTheTravellingWave) {
    card.setValues({.isRecording = true});
    const std::vector<double> first = card.displayLevels(100, 59);
    const std::vector<double> later = card.displayLevels(100.25, 59);
    double lowest = 1;
    double highest = 0;
    for (double level : first) {
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    EXPECT_GE(lowest * 92, 7.36 - 1e-9);
    EXPECT_LE(highest * 92, 13.8 + 1e-9);
    EXPECT_GT(highest - lowest, 0.05);
    EXPECT_NE(first, later);
    EXPECT_DOUBLE_EQ(first[0], (std::sin(100 * 4.2) + 1) * 0.035 + 0.08);

    // With reduce motion on, the wave stands still: each bar holds 0.035 while recording with no
    // file, and 0.08 once a file exists.
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    EXPECT_EQ(card.displayLevels(100, 24), std::vector<double>(24, 0.035));
    card.setValues({.isRecording = true, .hasAudioFile = true});
    EXPECT_EQ(card.displayLevels(100, 24), std::vector<double>(24, 0.08));
}

// The track starts 22 px into the 556 px strip and runs 512 px, so a click at x seeks to (x - 22)
// / 512, clamped to [0, 1]. For example, 150 gives 128 / 512 = 0.25, and 555 gives about 1.04,
// clamped to 1.
TEST_F(WaveformCardTest, ClicksAndDragsSeekAlongTheTrack) {
    card.setValues({.hasAudioFile = true, .currentTime = 10, .duration = 100});
    card.show();
    ASSERT_EQ(strip()->width(), 556);
    // Left region at x = 22: the track's start.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, QPoint(22, 80));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks.back(), 0.0);
    // The right region's far end, past the track's end: clamped to 1.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, QPoint(555, 80));
    EXPECT_DOUBLE_EQ(seeks.back(), 1.0);
    QTest::mouseClick(strip(), Qt::LeftButton, {}, QPoint(22 + 128, 80));
    EXPECT_DOUBLE_EQ(seeks.back(), 0.25);

    // A drag keeps seeking while it moves, also past both ends of the plot.
    seeks.clear();
    // The press and each move seek and the release adds nothing, hence three seeks. The press at
    // 100 gives 78 / 512, and the moves give the clamped 0 and 1.
    sendMouse(QEvent::MouseButtonPress, strip(), 100, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, strip(), -300, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, strip(), 2000, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, strip(), 2000, Qt::NoButton);
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_NEAR(seeks[0], (100.0 - 22) / 512, 1e-12);
    EXPECT_DOUBLE_EQ(seeks[1], 0.0);
    EXPECT_DOUBLE_EQ(seeks[2], 1.0);

    // The gap around the button does not seek; the button plays.
    seeks.clear();
    // x = 234 lies inside the 92 px gap the two sides leave around the button (232 to 324), so it
    // does not seek.
    QTest::mouseClick(strip(), Qt::LeftButton, {}, QPoint(232 + 2, 10));
    EXPECT_TRUE(seeks.empty());
    // The button's hit area is round: (36, 36) is inside it, and the corner point (2, 2) is not.
    QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(36, 36));
    EXPECT_EQ(toggles, 1);
    QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(2, 2)); // outside the circle
    EXPECT_EQ(toggles, 1);

    // Hovering while pressed multiplies the two factors, 1.012 * 0.958, checked against the
    // style's 0.958 and 1.0 bodies.
    EXPECT_DOUBLE_EQ(CircularMediaButtonStyle::makeBody(true, false).scale(), 0.958);
    EXPECT_DOUBLE_EQ(CircularMediaButtonStyle::makeBody(true, true).scale(), 1.0);
    EXPECT_NEAR(CircularMediaButton::scaleFor({.hovered = true, .pressed = true}), 1.012 * 0.958, 1e-12);
}

// A click's fraction comes from geometry alone, so zero duration still yields 384 / 512 = 0.75. A
// step needs a length to move by, so it seeks nothing, and progress stays 0.
TEST_F(WaveformCardTest, ZeroDurationStillSeeksByClickButNotByStep) {
    card.setValues({.hasAudioFile = true, .currentTime = 0, .duration = 0});
    card.show();
    QTest::mouseClick(strip(), Qt::LeftButton, {}, QPoint(22 + 384, 80)); // right region
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks.back(), 0.75);
    card.adjustSeek(SeekAdjustment::increment);
    EXPECT_EQ(seeks.size(), 1u);
    EXPECT_EQ(card.progress(), 0);
}

// Each case sends one accessible action and one arrow key from the same current time. Because the
// callback never updates the card, both seeks expect the same fraction. A step is a twentieth of
// the duration: 50 plus or minus 5 of 100 gives 0.55 and 0.45, while 98 + 5 and 3 - 5 clamp to 1
// and 0.
TEST_F(WaveformCardTest, StepsThroughAccessibleActionsAndArrowKeys) {
    card.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(strip());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    ASSERT_TRUE(accessible->actionInterface());
    ASSERT_TRUE(accessible->valueInterface());
    const QString increase = QAccessibleActionInterface::increaseAction();
    const QString decrease = QAccessibleActionInterface::decreaseAction();

    struct Case {
        double currentTime;
        bool up;
        double expected;
    };
    for (const Case& c :
         {Case{98, true, 1.0}, Case{3, false, 0.0}, Case{50, true, 0.55}, Case{50, false, 0.45}}) {
        SCOPED_TRACE(c.currentTime);
        card.setValues({.hasAudioFile = true, .currentTime = c.currentTime, .duration = 100});
        seeks.clear();
        accessible->actionInterface()->doAction(c.up ? increase : decrease);
        // The key only reaches the strip once it has focus.
        strip()->setFocus();
        QTest::keyClick(strip(), c.up ? Qt::Key_Right : Qt::Key_Left);
        ASSERT_EQ(seeks.size(), 2u);
        EXPECT_NEAR(seeks[0], c.expected, 1e-12);
        EXPECT_NEAR(seeks[1], c.expected, 1e-12);
    }
    card.setValues({.hasAudioFile = true, .currentTime = 30, .duration = 60});
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Audio waveform"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("00:00:30 / 00:01:00"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("00:00:30 of 00:01:00"));
    // Seconds, not a fraction: the number read out is a time too.
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->currentValue().toDouble(), 30);
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->maximumValue().toDouble(), 60);
    // 3 seconds is a twentieth of the 60 s duration, the same step the actions move by.
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->minimumStepSize().toDouble(), 3);
}

// A NaN or infinite time or duration gives progress 0 while the position text keeps content; a
// finite time past the end clamps progress to 1 (150 of 100).
TEST_F(WaveformCardTest, NonFiniteTimesGiveProgressZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [time, duration] : {std::pair{nan, 10.0}, std::pair{5.0, nan}, std::pair{inf, inf}}) {
        card.setValues({.hasAudioFile = true, .currentTime = time, .duration = duration});
        EXPECT_EQ(card.progress(), 0);
        EXPECT_FALSE(card.positionText().isEmpty());
    }
    card.setValues({.hasAudioFile = true, .currentTime = 150, .duration = 100});
    EXPECT_EQ(card.progress(), 1);
}

TEST_F(WaveformCardTest, TimelineStopsWhileMinimisedAndSlowsUnderReduceMotion) {
    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        // Counts paints only; returning false lets each paint proceed to the card.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++*count;
            }
            return false;
        }
    } counter;
    counter.count = &paints;
    card.installEventFilter(&counter);
    // Lets `steps` steps of the timeline pass: a timer set now for that long fires after every tick
    // due before it, and a marker posted behind the repaints those ticks asked for (they are posted
    // at low priority too) runs after them.
    struct Marker : QObject {
        bool seen = false;
        bool event(QEvent* event) override {
            if (event->type() != QEvent::User) {
                return QObject::event(event);
            }
            seen = true;
            return true;
        }
    };
    // Returns false if either wait times out. The callers assert on it, so a stalled event loop
    // fails instead of passing with zero paints.
    const auto runTimelineSteps = [this](int steps) {
        bool due = false;
        QTimer::singleShot(steps * WaveformCard::kTimelineMilliseconds, &card, [&due] { due = true; });
        if (!test::waitUntil([&] { return due; })) {
            return false;
        }
        Marker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        return test::waitUntil([&] { return marker.seen; });
    };

    // Recording without levels yet: the travelling wave redraws on every step of the timeline.
    card.setValues({.isRecording = true});
    card.show();
    EXPECT_TRUE(card.isTimelineRunning());
    // 41 ms: integer division of a second into 24 steps.
    EXPECT_EQ(card.timelineInterval(), 1000 / 24);
    EXPECT_TRUE(test::waitUntil([&] { return paints >= 3; }));

    // Minimising stops the timeline, so eight steps' worth of time then pass with no paint.
    card.showMinimized();
    EXPECT_TRUE(test::waitUntil([&] { return !card.isTimelineRunning(); }));
    paints = 0;
    ASSERT_TRUE(runTimelineSteps(8));
    EXPECT_EQ(paints, 0);

    card.showNormal();
    EXPECT_TRUE(test::waitUntil([&] { return card.isTimelineRunning() && paints >= 3; }));

    // Nothing that moves: the timeline keeps running but draws the same bars no more.
    card.setValues({.hasAudioFile = true, .duration = 10});
    // The bars settle: a stretch of steps passes without a paint.
    EXPECT_TRUE(test::waitUntil([&] {
        // Reset each round: the wait retries until four quiet steps in a row are seen, since the
        // bars may still be settling from the earlier wave.
        paints = 0;
        return runTimelineSteps(4) && paints == 0;
    }));
    paints = 0;
    ASSERT_TRUE(runTimelineSteps(8));
    EXPECT_TRUE(card.isTimelineRunning());
    EXPECT_EQ(paints, 0);
    // New levels show at the timeline's next redraw.
    card.setValues({.levels = {0.5}, .hasAudioFile = true, .duration = 10});
    EXPECT_TRUE(test::waitUntil([&] { return paints > 0; }));

    // Reduce motion stretches the step to a full second; hiding stops the timeline, as minimising
    // did.
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    EXPECT_EQ(card.timelineInterval(), 1000);
    card.hide();
    EXPECT_FALSE(card.isTimelineRunning());
}

TEST_F(WaveformCardTest, BarsSpringToNewLevelsInsteadOfJumping) {
    // Frames at 60 Hz on a clock of the test's own, so the machine's load cannot skip the motion.
    double now = 1000;
    AnimationClock::setSource([&now] { return now; });
    card.setValues({.hasAudioFile = true, .duration = 10});
    card.show();
    paint();
    const double start = card.paintedBarHeights().front();
    card.setValues({.levels = {1.0}, .hasAudioFile = true, .duration = 10});
    // A level of 1.0 fills the whole 92 px range.
    const auto reached = [&] { return std::abs(card.paintedBarHeights().front() - 92) < 1e-9; };
    bool sawBetween = false;
    // 180 frames are three seconds of simulated time. sawBetween proves at least one frame landed
    // between the start height and the target, so the bars moved rather than jumped.
    for (int frame = 0; frame < 180 && !reached(); ++frame) {
        now += 1.0 / 60;
        paint();
        const double height = card.paintedBarHeights().front();
        sawBetween = sawBetween || (height > start + 1 && height < 90);
    }
    // The source captures `now` by reference, so it is cleared before this test's stack frame goes
    // away.
    AnimationClock::setSource(nullptr);
    EXPECT_TRUE(reached());
    EXPECT_TRUE(sawBetween);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
