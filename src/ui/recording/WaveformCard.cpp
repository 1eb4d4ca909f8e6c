#include "ui/recording/WaveformCard.h"

#include "core/text/DurationFormat.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vz {

namespace {

constexpr double kMaximumPlotWidth = 760;
constexpr double kPlayheadWidth = 2;
constexpr double kPlayheadHeight = 142;
constexpr double kTimeRowPadding = 20;
constexpr double kBottomPadding = 14;
constexpr double kCornerRadius = 22;
constexpr double kHaloDiameter = 72;
constexpr double kHaloBlur = 8;
constexpr double kBodyShadowRadius = 18;
constexpr double kBodyShadowOffset = 8;
// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kReferenceDateOffset = 978307200;

// Bar springs: response 0.22 s, damping fraction 0.78, integrated in small steps.
constexpr double kBarResponse = 0.22;
constexpr double kBarDamping = 0.78;
constexpr double kBarStiffness =
    (2 * std::numbers::pi / kBarResponse) * (2 * std::numbers::pi / kBarResponse);
constexpr double kBarFriction = 2 * kBarDamping * (2 * std::numbers::pi / kBarResponse);
constexpr double kSpringStep = 1.0 / 240;
// A gap longer than this (a hidden window) is not animated across.
constexpr double kLongestAnimatedGap = 0.25;
constexpr double kSettledDistance = 0.05;
constexpr double kSettledSpeed = 0.5;

} // namespace

WaveformGeometry WaveformGeometry::forWidth(double width) {
    WaveformGeometry geometry;
    const double finite = std::isfinite(width) ? width : 0;
    geometry.plotWidth = std::max(std::min(std::max(finite - 44, 0.0), kMaximumPlotWidth), 1.0);
    geometry.barCount = std::max(static_cast<int>(std::trunc((geometry.plotWidth - 48) / 8.5)), 24);
    geometry.trackWidth = std::max(geometry.plotWidth - 44, 1.0);
    geometry.sideWidth = std::max((geometry.plotWidth - 92) * 0.5, 0.0);
    return geometry;
}

WaveformCard::WaveformCard(QWidget* parent)
    : QWidget(parent), m_strip(new WaveformSeekStrip(*this)), m_plotAccess(new QWidget(this)),
      m_playButton(new CircularMediaButton(this)), m_ticker(new LoopTicker(this)),
      m_motionTimer(new QTimer(this)) {
    setFixedHeight(kCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_phaseClock = [] {
        return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
    };
    m_plotAccess->setObjectName(QStringLiteral("waveformPlot"));
    m_plotAccess->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playButton->setObjectName(QStringLiteral("playPauseButton"));
    connect(m_playButton, &QAbstractButton::clicked, this, [this] {
        if (m_onTogglePlayback) {
            m_onTogglePlayback();
        }
    });
    m_playButton->raise();
    m_motionTimer->setSingleShot(true);
    connect(m_motionTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, &WaveformCard::followTheme);
    followTheme();
    refreshChildren();
}

void WaveformCard::setValues(const WaveformCardValues& values) {
    m_values = values;
    refreshChildren();
    update();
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
    return m_phaseClock ? m_phaseClock() : 0;
}

double WaveformCard::progress() const {
    if (!m_values.hasAudioFile || m_values.isRecording || !(m_values.duration > 0)) {
        return 0;
    }
    const double fraction = m_values.currentTime / m_values.duration;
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
        return WaveformLevelSampler::sample(m_values.levels, count, 0.05);
    }
    const auto size = static_cast<std::size_t>(std::max(count, 0));
    if (!m_values.isRecording || Theme::instance().reduceMotion()) {
        return std::vector<double>(size, m_values.hasAudioFile ? 0.08 : 0.035);
    }
    std::vector<double> wave(size);
    for (std::size_t i = 0; i < size; ++i) {
        wave[i] = (std::sin(phase * 4.2 + static_cast<double>(i) * 0.44) + 1) * 0.035 + 0.08;
    }
    return wave;
}

QColor WaveformCard::barFill(int index, int count, double progress) const {
    const Theme& theme = Theme::instance();
    if (m_values.isRecording) {
        return index % 8 == 0 ? theme.color(AppTheme::record, 0.85) : theme.color(AppTheme::accent, 0.92);
    }
    if (m_values.hasAudioFile && progress >= static_cast<double>(index) / std::max(count - 1, 1)) {
        return theme.color(AppTheme::accent, 0.88);
    }
    return theme.color(AppTheme::textMuted, 0.58);
}

std::function<void(double)> WaveformCard::seekGesture(double trackWidth, double xOffset) const {
    return [this, trackWidth, xOffset](double x) {
        if (!m_values.hasAudioFile || m_values.isRecording || !m_onSeek) {
            return;
        }
        const double fraction = (xOffset + x - kPlotMargin) / std::max(trackWidth, 1.0);
        m_onSeek(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
    };
}

void WaveformCard::adjustSeek(SeekAdjustment adjustment) {
    if (!m_values.hasAudioFile || m_values.isRecording || !(m_values.duration > 0) || !m_onSeek) {
        return;
    }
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
    return QStringLiteral("--:--:--");
}

QString WaveformCard::valueText() const {
    return positionText() + QStringLiteral(" / ") + QString::fromStdString(formatDuration(m_values.duration));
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
    return m_ticker->interval();
}

QRectF WaveformCard::plotRect() const {
    const WaveformGeometry geometry = geometryNow();
    return {(width() - geometry.plotWidth) / 2, 0, geometry.plotWidth, kPlotHeight};
}

double WaveformCard::contentHeight() const {
    const QFontMetricsF metrics(digitFont(textStyleFont(TextStyle::caption)));
    return kPlotHeight + std::ceil(metrics.height()) + kBottomPadding;
}

void WaveformCard::followTheme() {
    m_ticker->setInterval(Theme::instance().reduceMotion() ? kReducedTimelineMilliseconds
                                                           : kTimelineMilliseconds);
    update();
}

void WaveformCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void WaveformCard::layoutChildren() {
    const QRect plot = plotRect().toAlignedRect();
    m_strip->setGeometry(plot);
    m_plotAccess->setGeometry(plot);
    const QPointF centre = plotRect().center();
    m_playButton->move(static_cast<int>(std::round(centre.x() - CircularMediaButton::kSize / 2.0)),
                       static_cast<int>(std::round(centre.y() - CircularMediaButton::kSize / 2.0)));
}

void WaveformCard::refreshChildren() {
    const bool playback = showsPlayback();
    m_strip->setVisible(playback);
    m_playButton->setVisible(playback);
    m_plotAccess->setVisible(!playback);
    m_playButton->setPlaying(m_values.isPlaying);
    m_playButton->setAccessibleName(playPauseLabel());
    m_plotAccess->setAccessibleName(accessibilityLabel());
    m_plotAccess->setAccessibleDescription(valueText());
}

void WaveformCard::stepBars(const std::vector<double>& targets) {
    const double now = AnimationClock::seconds();
    const double elapsed = m_lastStepSeconds < 0 ? 0 : now - m_lastStepSeconds;
    m_lastStepSeconds = now;
    const std::size_t kept = std::min(m_barHeights.size(), targets.size());
    m_barHeights.resize(targets.size());
    m_barVelocities.resize(targets.size());
    for (std::size_t i = kept; i < targets.size(); ++i) {
        m_barHeights[i] = targets[i];
        m_barVelocities[i] = 0;
    }
    if (!(elapsed >= 0) || elapsed > kLongestAnimatedGap) {
        m_barHeights = targets;
        std::fill(m_barVelocities.begin(), m_barVelocities.end(), 0.0);
        return;
    }
    const int steps = static_cast<int>(std::ceil(elapsed / kSpringStep));
    const double dt = steps > 0 ? elapsed / steps : 0;
    bool moving = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        double height = m_barHeights[i];
        double velocity = m_barVelocities[i];
        for (int step = 0; step < steps; ++step) {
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
    if (moving && m_ticker->isRunning() && m_ticker->interval() > kMotionMilliseconds &&
        !m_motionTimer->isActive()) {
        m_motionTimer->start(kMotionMilliseconds);
    }
}

void WaveformCard::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    const WaveformGeometry geometry = geometryNow();
    const QRectF plot = plotRect();
    const double currentProgress = progress();
    const bool playback = showsPlayback();

    const std::vector<double> levels = displayLevels(phase(), geometry.barCount);
    std::vector<double> targets(levels.size());
    std::transform(levels.begin(), levels.end(), targets.begin(),
                   [](double level) { return std::max(level * kBarHeightFactor, kBarMinimumHeight); });
    stepBars(targets);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(0.5, 0.5, width() - 1.0, contentHeight() - 1.0), kCornerRadius, kCornerRadius);
    painter.fillPath(card, theme.color(AppTheme::card));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(card);

    // Bars: centred in the track, which starts 22 in from the plot's leading edge.
    const int count = static_cast<int>(m_barHeights.size());
    const double rowWidth = count * kBarWidth + std::max(count - 1, 0) * kBarSpacing;
    const double rowLeft = plot.left() + kPlotMargin + (geometry.trackWidth - rowWidth) / 2;
    const double middle = plot.center().y();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double height = std::max(m_barHeights[static_cast<std::size_t>(i)], 0.0);
        const QRectF bar(rowLeft + i * (kBarWidth + kBarSpacing), middle - height / 2, kBarWidth, height);
        painter.setBrush(barFill(i, count, currentProgress));
        painter.drawRoundedRect(bar, kBarWidth / 2, kBarWidth / 2);
    }

    if (playback) {
        const QRectF playhead(plot.left() + geometry.trackWidth * currentProgress + kPlotMargin,
                              middle - kPlayheadHeight / 2, kPlayheadWidth, kPlayheadHeight);
        ShadowCache::paint(painter, playhead,
                           {ShadowCache::Shape::roundedRect, playhead.size(), 0, 9,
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

    const QFont font = digitFont(textStyleFont(TextStyle::caption));
    painter.setFont(font);
    painter.setPen(theme.color(AppTheme::textMuted));
    const QRectF row(plot.left() + kTimeRowPadding, kPlotHeight, plot.width() - 2 * kTimeRowPadding,
                     std::ceil(QFontMetricsF(font).height()));
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, positionText());
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, lengthText());
}

} // namespace vz
