/*
 * Draws a recording's level bars inside a rounded card, with a playhead, a centred play button and
 * a row of position and length text, and turns seek-strip touches and accessible steps into seek
 * fractions for the owner. The owner pushes WaveformCardValues through setValues, which decides
 * how much of the card to repaint. A LoopTicker calls tick at a fixed rate, and tick repaints only
 * the bar band when there are new levels, moving bars or a travelling wave. Each paint turns the
 * levels into bar targets, advances per-bar springs toward them by the time since the last paint,
 * then blits a cached background and cached bar sprites. refreshChildren keeps the seek strip, the
 * play button and an accessible plot widget in step with the values.
 */
#include "ui/recording/WaveformCard.h"

#include "core/text/DurationFormat.h"
#include "core/text/TextCatalog.h"
#include "core/theme/AppTheme.h"
#include "media/levels/WaveformLevelSampler.h"
#include "ui/recording/CircularMediaButton.h"
#include "ui/recording/WaveformSeekStrip.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/LoopTicker.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include "app/model/AppLocalization.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vz {

namespace {

// Sets the name only when it differs, so unchanged labels raise no accessibility event.
void setAccessibleNameIfChanged(QWidget& widget, const QString& name) {
    if (widget.accessibleName() != name) {
        widget.setAccessibleName(name);
    }
}

// Cap on the plot's width; wider cards leave the extra space on both sides of the plot.
constexpr double kMaximumPlotWidth = 760;
constexpr double kPlayheadWidth = 2;
// Full height of the playhead line, centred on the plot's middle.
constexpr double kPlayheadHeight = 142;
constexpr double kPlayheadGlow = 9;
constexpr double kTimeRowPadding = 20;
constexpr double kBottomPadding = 14;
constexpr double kCornerRadius = 22;
// Halo and body sizes are multiplied by the play button's painted scale before drawing.
constexpr double kHaloDiameter = 72;
constexpr double kHaloBlur = 8;
constexpr double kBodyShadowRadius = 18;
constexpr double kBodyShadowOffset = 8;
// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kReferenceDateOffset = 978307200;

// Bar springs: response 0.22 s, damping fraction 0.78, integrated in small steps.
constexpr double kBarResponse = 0.22;
// With a damping fraction below 1 the spring overshoots a little before settling; the sprite and
// bar band leave room for that.
constexpr double kBarDamping = 0.78;
// About 815.7 per second squared for a 0.22 s response: (2π / 0.22)² with 2π / 0.22 ≈ 28.56.
constexpr double kBarStiffness =
    (2 * std::numbers::pi / kBarResponse) * (2 * std::numbers::pi / kBarResponse);
// About 44.6 per second: 2 × 0.78 × 28.56.
constexpr double kBarFriction = 2 * kBarDamping * (2 * std::numbers::pi / kBarResponse);
// Integration substep; a 0.05 s gap between paints becomes ceil(0.05 × 240) = 12 substeps.
constexpr double kSpringStep = 1.0 / 240;
// A gap longer than this (a hidden window) is not animated across.
constexpr double kLongestAnimatedGap = 0.25;
// A bar closer than this to its target and slower than kSettledSpeed snaps onto it and stops.
constexpr double kSettledDistance = 0.05;
constexpr double kSettledSpeed = 0.5;

// Treats two NaNs as equal, so a time that stays NaN does not count as a change on every update.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

// Example for width 600: plotWidth 556, barCount trunc(508 / 8.5) = 59, trackWidth 512, sideWidth
// 232. The 8.5 pitch equals kBarWidth + kBarSpacing. A non-finite or tiny width gives plotWidth 1,
// 24 bars (the floor) and trackWidth 1.
WaveformGeometry WaveformGeometry::forWidth(double width) {
    WaveformGeometry geometry;
    const double finite = std::isfinite(width) ? width : 0;
    geometry.plotWidth = std::max(std::min(std::max(finite - 44, 0.0), kMaximumPlotWidth), 1.0);
    geometry.barCount = std::max(static_cast<int>(std::trunc((geometry.plotWidth - 48) / 8.5)), 24);
    geometry.trackWidth = std::max(geometry.plotWidth - 44, 1.0);
    geometry.sideWidth = std::max((geometry.plotWidth - 92) * 0.5, 0.0);
    return geometry;
}

// The ticker interval is fixed at the full rate here; tick itself thins redraws under reduce
// motion.
WaveformCard::WaveformCard(QWidget* parent)
    : QWidget(parent), m_strip(new WaveformSeekStrip(*this)), m_plotAccess(new QWidget(this)),
      m_playButton(new CircularMediaButton(this)), m_ticker(new LoopTicker(this)) {
    setFixedHeight(kCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Default phase source: wall-clock seconds since 2001, which drives the travelling wave while
    // recording.
    m_phaseClock = [] {
        return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
    };
    m_plotAccess->setObjectName(QStringLiteral("waveformPlot"));
    // Lets mouse input pass through this accessibility-only widget.
    m_plotAccess->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playButton->setObjectName(QStringLiteral("playPauseButton"));
    connect(m_playButton, &QAbstractButton::clicked, this, [this] {
        if (m_onTogglePlayback) {
            m_onTogglePlayback();
        }
    });
    // Keeps the button above its sibling widgets, so it stays clickable over the plot.
    m_playButton->raise();
    m_ticker->setInterval(kTimelineMilliseconds);
    m_ticker->setOnTick([this] { tick(); });
    connect(&Theme::instance(), &Theme::changed, this, &WaveformCard::followTheme);
    // Called once here so the time font and row height are set before the first layout or paint.
    followTheme();
    refreshChildren();
}

WaveformCard::~WaveformCard() {
    // The strip's interface for assistive tools reads this card; it goes before the card's members.
    delete m_strip;
    // Cleared so nothing after this point reaches the deleted strip.
    m_strip = nullptr;
}

void WaveformCard::setValues(const WaveformCardValues& values) {
    // New levels wait for the timeline's next redraw (live levels arrive far more often than it
    // draws); anything else shows at once, and a new time (the clock of a running recording, the
    // position of a playing one) repaints only the parts that show it.
    const bool sameState = values.isRecording == m_values.isRecording &&
                           values.hasAudioFile == m_values.hasAudioFile &&
                           values.isPlaying == m_values.isPlaying;
    // Compared with sameNumber so NaN times do not cause a repaint on every update.
    const bool sameTimes = sameNumber(values.currentTime, m_values.currentTime) &&
                           sameNumber(values.duration, m_values.duration);
    const bool levelsChanged = values.levels != m_values.levels;
    m_values = values;
    // Stays set until a paint consumes it; a repeat with the same levels does not clear a pending
    // change.
    m_levelsPending = m_levelsPending || levelsChanged;
    if (!sameState) {
        // Visibility, labels and spoken text depend on the state and the times, so both paths
        // refresh the children before repainting.
        refreshChildren();
        update();
        return;
    }
    if (!sameTimes) {
        refreshChildren();
        update(timeRow());
        if (showsPlayback()) {
            update(barBand()); // the playhead and the played bars
        }
    }
    // Live levels wait for the timeline's next frame; a stored recording's waveform, which comes
    // once after a selection, shows at once (under reduced motion the next frame is a second away).
    if (levelsChanged && (!m_ticker->isRunning() || !values.isRecording)) {
        update();
    }
}

void WaveformCard::setOnTogglePlayback(std::function<void()> action) {
    m_onTogglePlayback = std::move(action);
}

void WaveformCard::setOnSeek(std::function<void(double)> action) {
    m_onSeek = std::move(action);
}

void WaveformCard::setLanguage(AppLanguage language) {
    m_language = language;
    refreshChildren();
}

void WaveformCard::setPhaseClock(std::function<double()> clock) {
    m_phaseClock = std::move(clock);
    update();
}

double WaveformCard::phase() const {
    // An empty clock set through setPhaseClock freezes the wave at phase 0.
    return m_phaseClock ? m_phaseClock() : 0;
}

double WaveformCard::progress() const {
    // !(duration > 0) also rejects a NaN duration. Example: 30 s of 120 gives 0.25; 150 s of 120
    // gives 1.25, clamped to 1.
    if (!m_values.hasAudioFile || m_values.isRecording || !(m_values.duration > 0)) {
        return 0;
    }
    const double fraction = m_values.currentTime / m_values.duration;
    // A near-zero duration can make the ratio infinite; that reads as the start.
    if (!std::isfinite(fraction)) {
        return 0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

bool WaveformCard::showsPlayback() const {
    return m_values.hasAudioFile && !m_values.isRecording;
}

std::vector<double> WaveformCard::displayLevels(double phase, int count) const {
    if (!m_values.levels.empty()) {
        // Stored or live levels are resampled to exactly `count` values.
        return WaveformLevelSampler::sample(m_values.levels, count, 0.05);
    }
    const auto size = static_cast<std::size_t>(std::max(count, 0));
    if (!m_values.isRecording || Theme::instance().reduceMotion()) {
        // Flat rows: 0.08 × 92 = 7.36 px with a file; 0.035 × 92 = 3.22 px without, which the
        // paint lifts to the 7 px minimum.
        return std::vector<double>(size, m_values.hasAudioFile ? 0.08 : 0.035);
    }
    std::vector<double> wave(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Each bar is offset 0.44 rad from its neighbour and the wave moves at 4.2 rad per second
        // of phase; levels run 0.08 to 0.15, about 7.4 to 13.8 px tall.
        wave[i] = (std::sin(phase * 4.2 + static_cast<double>(i) * 0.44) + 1) * 0.035 + 0.08;
    }
    return wave;
}

QColor WaveformCard::barFill(int index, int count, double progress) const {
    const Theme& theme = Theme::instance();
    if (m_values.isRecording) {
        // Bars 0, 8, 16 and so on take the record colour while recording.
        return index % 8 == 0 ? theme.color(AppTheme::record, 0.85) : theme.color(AppTheme::accent, 0.92);
    }
    // A bar is lit once progress reaches its share of the row. With 59 bars and progress 0.5, bars
    // 0 to 29 satisfy i / 58 ≤ 0.5, so 30 are lit. max(…, 1) keeps a single bar from dividing by
    // zero.
    if (m_values.hasAudioFile && progress >= static_cast<double>(index) / std::max(count - 1, 1)) {
        return theme.color(AppTheme::accent, 0.88);
    }
    return theme.color(AppTheme::textMuted, 0.58);
}

std::function<void(double)> WaveformCard::seekGesture(double trackWidth, double xOffset) const {
    // Captures the card itself, so it reads the values and handler current at each call and must
    // not outlive the card.
    return [this, trackWidth, xOffset](double x) {
        if (!m_values.hasAudioFile || m_values.isRecording || !m_onSeek) {
            return;
        }
        // Example: trackWidth 512, xOffset 0, x 278 gives (278 − 22) / 512 = 0.5.
        const double fraction = (xOffset + x - kPlotMargin) / std::max(trackWidth, 1.0);
        m_onSeek(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
    };
}

void WaveformCard::adjustSeek(SeekAdjustment adjustment) {
    if (!m_values.hasAudioFile || m_values.isRecording || !(m_values.duration > 0) || !m_onSeek) {
        return;
    }
    // Steps from the clamped current progress. Example: 0.97 plus 0.05 stops at 1, and 0.02 minus
    // 0.05 stops at 0.
    double fraction = progress();
    switch (adjustment) {
    case SeekAdjustment::increment:
        fraction = std::min(fraction + kSeekStep, 1.0);
        break;
    case SeekAdjustment::decrement:
        fraction = std::max(fraction - kSeekStep, 0.0);
        break;
    }
    m_onSeek(fraction);
}

QString WaveformCard::positionText() const {
    return QString::fromStdString(formatDuration(m_values.currentTime));
}

QString WaveformCard::lengthText() const {
    if (m_values.hasAudioFile || m_values.isRecording) {
        return QString::fromStdString(formatDuration(m_values.duration));
    }
    // Shown when there is neither a file nor a recording in progress.
    return QStringLiteral("--:--:--");
}

QString WaveformCard::valueText() const {
    // Uses the duration directly, whether or not there is a file.
    return positionText() + QStringLiteral(" / ") + QString::fromStdString(formatDuration(m_values.duration));
}

QString WaveformCard::spokenValueText() const {
    return QString::fromStdString(TextCatalog::phrase(
        AppPhrase::playbackPosition, m_language,
        {{"position", positionText().toStdString()}, {"duration", formatDuration(m_values.duration)}}));
}

QString WaveformCard::accessibilityLabel() const {
    if (!showsPlayback() && m_values.isRecording) {
        return AppLocalization::value(AppText::liveRecordingWaveform, m_language);
    }
    return AppLocalization::value(AppText::audioWaveform, m_language);
}

QString WaveformCard::playPauseLabel() const {
    return AppLocalization::value(m_values.isPlaying ? AppText::pauseAudio : AppText::playAudio, m_language);
}

bool WaveformCard::isTimelineRunning() const {
    return m_ticker->isRunning();
}

int WaveformCard::timelineInterval() const {
    return Theme::instance().reduceMotion() ? kReducedTimelineMilliseconds : kTimelineMilliseconds;
}

void WaveformCard::tick() {
    // The ticker runs at the full rate; under reduce motion the timeline redraws every 24th tick,
    // and moving bars are drawn on every tick until they settle. A redraw that would draw the
    // same bars again (nothing new, nothing moving, no travelling wave) is skipped.
    ++m_ticks;
    const bool reduceMotion = Theme::instance().reduceMotion();
    const bool timelineDue =
        !reduceMotion || m_ticks % (kReducedTimelineMilliseconds / kTimelineMilliseconds) == 0;
    const bool travellingWave = m_values.isRecording && m_values.levels.empty() && !reduceMotion;
    // Moving bars repaint on every tick whether or not the timeline is due, so springs finish at
    // the full rate.
    if (m_barsMoving || (timelineDue && (m_levelsPending || travellingWave))) {
        update(barBand());
    }
}

QRectF WaveformCard::plotRect() const {
    const WaveformGeometry geometry = geometryNow();
    return {(width() - geometry.plotWidth) / 2, 0, geometry.plotWidth, kPlotHeight};
}

QRect WaveformCard::barBand() const {
    const QRectF plot = plotRect();
    // The tallest bar plus its spring's overshoot and the play button's halo; with playback the
    // playhead and its glow.
    const double bars = kBarHeightFactor / 2 + 6;
    const double playhead = kPlayheadHeight / 2 + ShadowCache::margin(kPlayheadGlow);
    const double reach = showsPlayback() ? std::max(bars, playhead) : bars;
    // Widened by the glow margin on both sides, so the playhead's glow at progress 0 or 1 is
    // repainted too.
    return QRectF(plot.left() - ShadowCache::margin(kPlayheadGlow), plot.center().y() - reach,
                  plot.width() + 2 * ShadowCache::margin(kPlayheadGlow), 2 * reach)
        .toAlignedRect();
}

QRect WaveformCard::timeRow() const {
    const QRectF plot = plotRect();
    // Starts right below the plot; its height follows the time font.
    return QRectF(plot.left(), kPlotHeight, plot.width(), m_timeRowHeight).toAlignedRect();
}

double WaveformCard::contentHeight() const {
    return kPlotHeight + m_timeRowHeight + kBottomPadding;
}

const QPixmap& WaveformCard::cardBackground() {
    // Redrawn only when the size, the pixel ratio or the colours change: the bars repaint often.
    const Theme& theme = Theme::instance();
    const QColor fill = theme.color(AppTheme::card);
    const QColor stroke = theme.color(AppTheme::strokeSubtle);
    const double ratio = devicePixelRatioF();
    // Height is ceil(contentHeight()), so a taller time font makes the cached size differ and
    // forces a redraw.
    const QSize size(width(), static_cast<int>(std::ceil(contentHeight())));
    // The cache is compared in device pixels, so a move to a screen with another pixel ratio
    // redraws it.
    if (m_background.size() != size * ratio || m_backgroundFill != fill || m_backgroundStroke != stroke) {
        m_background = QPixmap(size * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter painter(&m_background);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // Inset by half a pixel so the 1 px stroke lands on whole pixels.
        card.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, contentHeight() - 1.0), kCornerRadius,
                            kCornerRadius);
        painter.fillPath(card, fill);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(card);
        m_backgroundFill = fill;
        m_backgroundStroke = stroke;
    }
    return m_background;
}

void WaveformCard::followTheme() {
    m_timeFont = digitFont(textStyleFont(TextStyle::caption));
    // Rounded up so the row's rectangle and the background's height stay whole pixels.
    m_timeRowHeight = std::ceil(QFontMetricsF(m_timeFont).height());
    update();
}

void WaveformCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void WaveformCard::layoutChildren() {
    const QRect plot = plotRect().toAlignedRect();
    // The strip and the accessible plot widget share the plot rectangle; only one is visible at a
    // time.
    m_strip->setGeometry(plot);
    m_plotAccess->setGeometry(plot);
    const QPointF centre = plotRect().center();
    // Centres the button on the plot's middle, rounded to whole pixels.
    m_playButton->move(static_cast<int>(std::round(centre.x() - CircularMediaButton::kSize / 2.0)),
                       static_cast<int>(std::round(centre.y() - CircularMediaButton::kSize / 2.0)));
}

void WaveformCard::refreshChildren() {
    const bool playback = showsPlayback();
    // With playback the strip and the button take input and accessibility; otherwise the plot
    // widget carries the label and value.
    m_strip->setVisible(playback);
    m_playButton->setVisible(playback);
    m_plotAccess->setVisible(!playback);
    m_playButton->setPlaying(m_values.isPlaying);
    // Qt tells assistive tools of every set, changed or not, and this runs with each level update
    // while recording: a screen reader would wade through dozens of empty changes a second.
    setAccessibleNameIfChanged(*m_playButton, playPauseLabel());
    setAccessibleNameIfChanged(*m_plotAccess, accessibilityLabel());
    const QString value = spokenValueText();
    if (m_plotAccess->accessibleDescription() != value) {
        m_plotAccess->setAccessibleDescription(value);
    }
    // Announces only a real change of the spoken text, so repeated values are not read again.
    if (value != m_announcedValue) {
        m_announcedValue = value;
        m_strip->announcePosition();
    }
}

void WaveformCard::stepBars(const std::vector<double>& targets) {
    const double now = AnimationClock::seconds();
    // The first step after construction has no previous time and uses an elapsed time of 0.
    const double elapsed = m_lastStepSeconds < 0 ? 0 : now - m_lastStepSeconds;
    m_lastStepSeconds = now;
    const std::size_t kept = std::min(m_barHeights.size(), targets.size());
    m_barHeights.resize(targets.size());
    m_barVelocities.resize(targets.size());
    // Bars added by a wider card start at their targets at rest instead of growing from zero.
    for (std::size_t i = kept; i < targets.size(); ++i) {
        m_barHeights[i] = targets[i];
        m_barVelocities[i] = 0;
    }
    // A NaN or backwards clock, or a gap over 0.25 s, snaps all bars to their targets and stops
    // them.
    if (!(elapsed >= 0) || elapsed > kLongestAnimatedGap) {
        m_barHeights = targets;
        std::fill(m_barVelocities.begin(), m_barVelocities.end(), 0.0);
        m_barsMoving = false;
        return;
    }
    const int steps = static_cast<int>(std::ceil(elapsed / kSpringStep));
    // Splits the gap evenly: 0.05 s becomes 12 steps of about 0.0042 s. A zero gap runs no steps,
    // so bars still away from their targets stay marked as moving.
    const double dt = steps > 0 ? elapsed / steps : 0;
    bool moving = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        double height = m_barHeights[i];
        double velocity = m_barVelocities[i];
        for (int step = 0; step < steps; ++step) {
            // Semi-implicit Euler: the velocity is updated first and the new velocity moves the
            // height.
            velocity += (-kBarStiffness * (height - targets[i]) - kBarFriction * velocity) * dt;
            height += velocity * dt;
        }
        if (std::abs(height - targets[i]) < kSettledDistance && std::abs(velocity) < kSettledSpeed) {
            height = targets[i];
            velocity = 0;
        } else {
            moving = true;
        }
        m_barHeights[i] = height;
        m_barVelocities[i] = velocity;
    }
    m_barsMoving = moving;
}

const QPixmap& WaveformCard::barSprite(const QColor& fill, int quarter, double ratio) {
    // One sprite per colour, quarter-pixel offset and pixel ratio.
    const auto key = std::make_tuple(fill.rgba64(), quarter, ratio);
    auto found = m_barSprites.find(key);
    if (found != m_barSprites.end()) {
        return found->second;
    }
    // A capsule as tall as the tallest bar, in device pixels, offset by a quarter-pixel phase.
    const double width = kBarWidth * ratio;
    // One extra device pixel so a capsule offset by up to three quarters of a pixel still fits.
    const int spriteWidth = static_cast<int>(std::ceil(width + 1));
    const int spriteHeight = static_cast<int>(std::ceil(kBarSpriteHeight * ratio));
    QPixmap sprite(spriteWidth, spriteHeight);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(quarter / 4.0, 0, width, spriteHeight), width / 2, width / 2);
    painter.fillPath(capsule, fill);
    painter.end();
    // Past 32 entries the whole cache is dropped; a returned reference is only good until the next
    // call, which may clear the map.
    if (m_barSprites.size() > 32) {
        m_barSprites.clear();
    }
    return m_barSprites.emplace(key, std::move(sprite)).first->second;
}

void WaveformCard::paintBars(QPainter& painter, double rowLeft, double middle, double currentProgress) {
    // Each bar is the top and the bottom part of a tall capsule sprite: two small blits instead
    // of filling a path, at whole device pixels vertically and quarter pixels across.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    // Draws in device pixels so blits land on whole pixels.
    painter.scale(1 / ratio, 1 / ratio);
    const int count = static_cast<int>(m_barHeights.size());
    for (int i = 0; i < count; ++i) {
        const double x = (rowLeft + i * (kBarWidth + kBarSpacing)) * ratio;
        int left = static_cast<int>(std::floor(x));
        // Example: x = 10.9 device pixels gives left 10 and 0.9 × 4 = 3.6, rounded to quarter 4,
        // which becomes left 11, quarter 0.
        int quarter = static_cast<int>(std::lround((x - left) * 4));
        if (quarter == 4) {
            ++left;
            quarter = 0;
        }
        const QPixmap& sprite = barSprite(barFill(i, count, currentProgress), quarter, ratio);
        const double height = std::clamp(m_barHeights[static_cast<std::size_t>(i)], 0.0, kBarSpriteHeight);
        // Example at ratio 2: a 40 px bar is 80 rows, 40 from the sprite's rounded top and 40 from
        // its rounded bottom, so both capsule ends survive and the middle is cut out.
        const int rows = std::min(static_cast<int>(std::lround(height * ratio)), sprite.height());
        const int top = static_cast<int>(std::lround(middle * ratio - rows / 2.0));
        const int upper = rows / 2;
        const int lower = rows - upper;
        painter.drawPixmap(QPoint(left, top), sprite, QRect(0, 0, sprite.width(), upper));
        painter.drawPixmap(QPoint(left, top + upper), sprite,
                           QRect(0, sprite.height() - lower, sprite.width(), lower));
    }
    painter.restore();
}

void WaveformCard::paintEvent(QPaintEvent* event) {
    const Theme& theme = Theme::instance();
    const WaveformGeometry geometry = geometryNow();
    const QRectF plot = plotRect();
    const double currentProgress = progress();
    const bool playback = showsPlayback();

    const std::vector<double> levels = displayLevels(phase(), geometry.barCount);
    std::vector<double> targets(levels.size());
    std::transform(levels.begin(), levels.end(), targets.begin(),
                   [](double level) { return std::max(level * kBarHeightFactor, kBarMinimumHeight); });
    // The springs step on every paint, including repaints of the time row alone, using the time
    // since the previous paint.
    stepBars(targets);
    // The levels just sampled are drawn by this paint, so the tick has nothing new to redraw until
    // setValues sets this again.
    m_levelsPending = false;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.drawPixmap(0, 0, cardBackground());

    // Bars: centred in the track, which starts 22 in from the plot's leading edge.
    const int count = static_cast<int>(m_barHeights.size());
    const double rowWidth = count * kBarWidth + std::max(count - 1, 0) * kBarSpacing;
    // Example: 59 bars span 59 × 3.5 + 58 × 5 = 496.5 px; in a 512 px track they start 7.75 px
    // past the margin.
    const double rowLeft = plot.left() + kPlotMargin + (geometry.trackWidth - rowWidth) / 2;
    const double middle = plot.center().y();
    paintBars(painter, rowLeft, middle, currentProgress);

    if (playback) {
        // Example: trackWidth 512 at progress 0.5 puts the playhead 22 + 256 = 278 px from the
        // plot's left edge.
        const QRectF playhead(plot.left() + geometry.trackWidth * currentProgress + kPlotMargin,
                              middle - kPlayheadHeight / 2, kPlayheadWidth, kPlayheadHeight);
        ShadowCache::paint(painter, playhead,
                           {ShadowCache::Shape::roundedRect, playhead.size(), 0, kPlayheadGlow,
                            theme.color(AppTheme::accent, 0.32), devicePixelRatioF()},
                           QPointF());
        painter.fillRect(playhead, theme.color(AppTheme::accent, 0.88));

        // The play button's halo and shadow reach past the button, so they are drawn here.
        const double scale = m_playButton->paintedScale();
        const QPointF centre = plot.center();
        const double halo = kHaloDiameter * scale;
        const QRectF haloRect(centre.x() - halo / 2, centre.y() - halo / 2, halo, halo);
        ShadowCache::paint(painter, haloRect,
                           {ShadowCache::Shape::ellipse, haloRect.size(), 0, kHaloBlur,
                            theme.color(AppTheme::playbackScrim), devicePixelRatioF()},
                           QPointF());
        const double body = CircularMediaButton::kBodyDiameter * scale;
        const QRectF bodyRect(centre.x() - body / 2, centre.y() - body / 2, body, body);
        ShadowCache::paint(painter, bodyRect,
                           {ShadowCache::Shape::ellipse, bodyRect.size(), 0, kBodyShadowRadius,
                            theme.color(AppTheme::accent, 0.24), devicePixelRatioF()},
                           QPointF(0, kBodyShadowOffset * scale));
    }

    // The text is inset 20 px from both plot edges; position is at the left, length at the right.
    const QRectF row(plot.left() + kTimeRowPadding, kPlotHeight, plot.width() - 2 * kTimeRowPadding,
                     m_timeRowHeight);
    // A repaint of only the bar band skips the text.
    if (!event->rect().intersects(row.toAlignedRect())) {
        return; // a timeline redraw of the bars alone
    }
    painter.setFont(m_timeFont);
    painter.setPen(theme.color(AppTheme::textMuted));
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, positionText());
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, lengthText());
}

} // namespace vz
