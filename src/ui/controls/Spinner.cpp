#include "ui/controls/Spinner.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/LoopTicker.h"
#include "ui/theme/Theme.h"

#include <QPainter>

#include <cmath>

namespace vz {

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_ticker(new LoopTicker(this)) {
    setFixedSize(diameter, diameter);
    const auto follow = [this] { m_ticker->setEnabled(!Theme::instance().reduceMotion()); };
    connect(&Theme::instance(), &Theme::changed, this, follow);
    follow();
}

void Spinner::setTint(const QColor& tint) {
    m_tint = tint;
    update();
}

bool Spinner::isTicking() const {
    return m_ticker->isRunning();
}

double Spinner::angle() const {
    if (Theme::instance().reduceMotion()) {
        return 90;
    }
    const double turns = AnimationClock::seconds();
    return 360.0 * (turns - std::floor(turns));
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.5, m_diameter / 9.0);
    const QRectF ring = QRectF(rect()).adjusted(width, width, -width, -width);
    const Theme& theme = Theme::instance();
    QColor track = theme.color(AppTheme::controlFill, 1.6);
    if (m_tint.isValid()) {
        track = m_tint;
        track.setAlphaF(m_tint.alphaF() * 0.3f);
    }
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    QPen arc(m_tint.isValid() ? m_tint : theme.color(AppTheme::accent), width);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles anticlockwise in 1/16 degree; turn clockwise.
    painter.drawArc(ring, static_cast<int>(-angle() * 16), 100 * 16);
}

} // namespace vz
