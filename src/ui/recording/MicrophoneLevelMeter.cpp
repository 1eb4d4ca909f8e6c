#include "ui/recording/MicrophoneLevelMeter.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/LoopTicker.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vz {

namespace {

constexpr double kCornerRadius = 4;
// The fill's spring: response 0.22 s, damping fraction 0.82, integrated in small steps.
constexpr double kResponse = 0.22;
constexpr double kDamping = 0.82;
constexpr double kStiffness = (2 * std::numbers::pi / kResponse) * (2 * std::numbers::pi / kResponse);
constexpr double kFriction = 2 * kDamping * (2 * std::numbers::pi / kResponse);
constexpr double kSpringStep = 1.0 / 240;
// A gap longer than this (a hidden window) is not animated across.
constexpr double kLongestAnimatedGap = 0.25;
constexpr double kSettledDistance = 0.001;
constexpr double kSettledSpeed = 0.01;

class LevelMeterAccessible : public QAccessibleWidget {
public:
    explicit LevelMeterAccessible(MicrophoneLevelMeter* meter)
        : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            return static_cast<MicrophoneLevelMeter*>(widget())->accessibleValue();
        }
        return QAccessibleWidget::text(type);
    }
};

} // namespace

QAccessibleInterface* MicrophoneLevelMeter::createAccessibleInterface(QWidget* widget) {
    return new LevelMeterAccessible(static_cast<MicrophoneLevelMeter*>(widget));
}

MicrophoneLevelMeter::MicrophoneLevelMeter(std::vector<double> levels, bool isActive, QWidget* parent)
    : QWidget(parent), m_levels(std::move(levels)), m_isActive(isActive), m_painted(displayedLevel()),
      m_ticker(new LoopTicker(this)) {
    setObjectName(QStringLiteral("levelMeter"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    m_ticker->setInterval(kFrameMilliseconds);
    m_ticker->setOnTick([this] { step(); });
    m_ticker->setEnabled(false);
}

void MicrophoneLevelMeter::setLevels(const std::vector<double>& levels, bool isActive) {
    const bool activeChanged = m_isActive != isActive;
    m_levels = levels;
    m_isActive = isActive;
    const double target = displayedLevel();
    if (!isVisible()) {
        // Nothing to animate on screen: start the next showing where the level is.
        m_painted = target;
        m_velocity = 0;
        m_ticker->setEnabled(false);
        return;
    }
    if (target != m_painted || m_velocity != 0) {
        if (!m_ticker->isRunning()) {
            m_lastStepSeconds = AnimationClock::seconds();
        }
        m_ticker->setEnabled(true);
    }
    if (activeChanged) {
        update();
    }
}

void MicrophoneLevelMeter::step() {
    const double target = displayedLevel();
    const double now = AnimationClock::seconds();
    const double elapsed = now - m_lastStepSeconds;
    m_lastStepSeconds = now;
    if (!(elapsed >= 0) || elapsed > kLongestAnimatedGap) {
        m_painted = target;
        m_velocity = 0;
    } else {
        const int steps = static_cast<int>(std::ceil(elapsed / kSpringStep));
        const double dt = steps > 0 ? elapsed / steps : 0;
        for (int i = 0; i < steps; ++i) {
            m_velocity += (-kStiffness * (m_painted - target) - kFriction * m_velocity) * dt;
            m_painted += m_velocity * dt;
        }
    }
    if (std::abs(m_painted - target) < kSettledDistance && std::abs(m_velocity) < kSettledSpeed) {
        m_painted = target;
        m_velocity = 0;
        m_ticker->setEnabled(false);
    }
    update();
}

bool MicrophoneLevelMeter::isAnimating() const {
    return m_ticker->isRunning();
}

double MicrophoneLevelMeter::displayedLevel(const std::vector<double>& levels, bool isActive) {
    if (!isActive || levels.empty() || !std::isfinite(levels.back())) {
        return 0;
    }
    return std::clamp(levels.back(), 0.0, 1.0);
}

double MicrophoneLevelMeter::displayedLevel() const {
    return displayedLevel(m_levels, m_isActive);
}

QString MicrophoneLevelMeter::accessibleValue() const {
    return QString::number(std::lround(displayedLevel() * 100)) + QLatin1Char('%');
}

double MicrophoneLevelMeter::paintedLevel() const {
    return m_painted;
}

void MicrophoneLevelMeter::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_isActive ? 1.0 : 0.62);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, kCornerRadius, kCornerRadius);
    painter.fillPath(trackShape, theme.color(AppTheme::controlFill, m_isActive ? 0.95 : 0.78));
    painter.setPen(QPen(theme.color(AppTheme::strokeLight, m_isActive ? 1.0 : 0.72), 1));
    painter.drawPath(trackShape);
    const double fillWidth =
        std::max(0.0, static_cast<double>(width())) * std::clamp(paintedLevel(), 0.0, 1.0);
    if (m_isActive && fillWidth > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, fillWidth, height()), std::min(kCornerRadius, fillWidth / 2),
                            kCornerRadius);
        painter.fillPath(fill, theme.color(AppTheme::accent, 0.92));
    }
}

} // namespace vz
