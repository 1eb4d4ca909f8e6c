#pragma once

#include "core/text/AppLanguage.h"
#include "ui/theme/LoopTicker.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

class QPainter;

namespace vz {

class CircularMediaButton;
class WaveformSeekStrip;

// What the waveform card draws; the workspace column fills it from the model.
struct WaveformCardValues {
    std::vector<double> levels;
    bool isRecording = false;
    bool hasAudioFile = false;
    bool isPlaying = false;
    double currentTime = 0;
    double duration = 0;
};

// The sizes that follow from the width the card is offered.
struct WaveformGeometry {
    double plotWidth = 1;
    int barCount = 24;
    double trackWidth = 1;
    double sideWidth = 0;

    static WaveformGeometry forWidth(double width);
};

// One step of the accessible slider.
enum class SeekAdjustment {
    increment,
    decrement,
};

// The selected recording's bars with its playback controls. It never touches the model: the
// owner hands in the values and the two actions.
//
// The card redraws on a timeline (1/24 s, 1 s under reduce motion) that stops while its window is
// hidden or minimised. Bar heights follow their levels with a spring integrated in the paint pass
// itself; the springs run under reduce motion too, so while bars are still moving there the card
// keeps painting at the normal rate until they settle. New levels wait for the timeline's next
// redraw; other values show at once. A timeline redraw repaints the bars alone, and one that would
// draw the same bars again is skipped.
class WaveformCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 212;
    static constexpr double kPlotHeight = 172;
    static constexpr double kPlotMargin = 22;
    static constexpr double kBarWidth = 3.5;
    static constexpr double kBarSpacing = 5;
    static constexpr double kBarHeightFactor = 92;
    static constexpr double kBarMinimumHeight = 7;
    static constexpr double kPlayButtonGap = 92;
    static constexpr double kSeekStep = 0.05;
    static constexpr int kTimelineMilliseconds = LoopTicker::kRecordingFrameMilliseconds;
    static constexpr int kReducedTimelineMilliseconds = 1000;

    explicit WaveformCard(QWidget* parent = nullptr);
    ~WaveformCard() override;

    void setValues(const WaveformCardValues& values);
    const WaveformCardValues& values() const { return m_values; }
    void setOnTogglePlayback(std::function<void()> action);
    // The language of the accessibility texts (English until set).
    void setLanguage(AppLanguage language);
    AppLanguage language() const { return m_language; }
    // The fraction 0...1 of the audio to move to.
    void setOnSeek(std::function<void(double)> action);
    // Seconds since 1 January 2001 UTC; the wall clock unless set (tests, screenshots).
    void setPhaseClock(std::function<double()> clock);
    double phase() const;

    WaveformGeometry geometryNow() const { return WaveformGeometry::forWidth(width()); }
    // Playback position 0...1 of the values; 0 when there is nothing to play.
    double progress() const;
    bool showsPlayback() const;
    // The bar levels to draw at `phase` for `count` bars.
    std::vector<double> displayLevels(double phase, int count) const;
    QColor barFill(int index, int count, double progress) const;
    // The seek rule of one region: maps a touch's x in the region to a fraction and seeks.
    std::function<void(double)> seekGesture(double trackWidth, double xOffset) const;
    void adjustSeek(SeekAdjustment adjustment);

    QString positionText() const;
    QString lengthText() const;
    // "position / length", the accessible value of the plot and of the seek strip.
    QString valueText() const;
    // "position of length" in the interface language: how a screen reader speaks the value, for
    // the desktop's accessibility bus, which carries no value text, to read as the description.
    QString spokenValueText() const;
    QString accessibilityLabel() const;
    QString playPauseLabel() const;

    // The heights last painted, for tests and the benchmark.
    const std::vector<double>& paintedBarHeights() const { return m_barHeights; }
    bool isTimelineRunning() const;
    int timelineInterval() const;

    QSize sizeHint() const override { return {600, kCardHeight}; }
    QSize minimumSizeHint() const override { return {0, kCardHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF plotRect() const;
    // The part of the card that the timeline's redraws change: the bars.
    QRect barBand() const;
    QRect timeRow() const;
    const QPixmap& cardBackground();
    const QPixmap& barSprite(const QColor& fill, int quarter, double ratio);
    void paintBars(QPainter& painter, double rowLeft, double middle, double currentProgress);
    double contentHeight() const;
    void followTheme();
    void layoutChildren();
    void refreshChildren();
    void stepBars(const std::vector<double>& targets);
    void tick();

    WaveformCardValues m_values;
    AppLanguage m_language = AppLanguage::english;
    std::function<void()> m_onTogglePlayback;
    std::function<void(double)> m_onSeek;
    std::function<double()> m_phaseClock;
    WaveformSeekStrip* m_strip;
    QWidget* m_plotAccess;
    // The position a screen reader was last told of.
    QString m_announcedValue;
    CircularMediaButton* m_playButton;
    LoopTicker* m_ticker;
    int m_ticks = 0;
    // New levels not drawn yet; bars still springing to their heights.
    bool m_levelsPending = true;
    bool m_barsMoving = false;
    // The tallest bar a sprite holds: a full level and the spring's overshoot.
    static constexpr double kBarSpriteHeight = kBarHeightFactor + 8;
    std::map<std::tuple<quint64, int, double>, QPixmap> m_barSprites;
    QPixmap m_background;
    QColor m_backgroundFill;
    QColor m_backgroundStroke;
    QFont m_timeFont;
    double m_timeRowHeight = 0;
    std::vector<double> m_barHeights;
    std::vector<double> m_barVelocities;
    double m_lastStepSeconds = -1;
};

} // namespace vz
