#include "ui/setup/SetupShimmerBar.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/LoopTicker.h"
#include "ui/theme/Theme.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

SetupShimmerBar::SetupShimmerBar(QWidget* parent) : QWidget(parent), m_ticker(new LoopTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_ticker->setEnabled(false);
    hide();
}

void SetupShimmerBar::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (active && m_startSeconds < 0) {
        m_startSeconds = AnimationClock::seconds();
    }
    m_ticker->setEnabled(active);
    setVisible(active);
    if (active) {
        raise();
    }
}

bool SetupShimmerBar::isMoving() const {
    return m_active && m_ticker->isRunning();
}

double SetupShimmerBar::offsetAt(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    const double cycle = std::fmod(seconds, 2 * kLegSeconds);
    const double leg = cycle < kLegSeconds ? cycle / kLegSeconds : 2 - cycle / kLegSeconds;
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    return kStartOffset + (kEndOffset - kStartOffset) * easing.valueForProgress(leg);
}

double SetupShimmerBar::offset() const {
    return m_startSeconds < 0 ? kStartOffset : offsetAt(AnimationClock::seconds() - m_startSeconds);
}

void SetupShimmerBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(offset(), 0, kSize.width(), kSize.height());
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    const Theme& theme = Theme::instance();
    gradient.setColorAt(0, theme.color(AppTheme::accent, 0));
    gradient.setColorAt(0.5, theme.color(AppTheme::accent, 0.34));
    gradient.setColorAt(1, theme.color(AppTheme::accent, 0));
    QPainterPath capsule;
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    painter.fillPath(capsule, gradient);
}

} // namespace vz
