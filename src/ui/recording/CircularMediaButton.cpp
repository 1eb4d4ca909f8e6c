#include "ui/recording/CircularMediaButton.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

// Room between an accent-filled body and its focus ring.
constexpr double kFocusRingGap = 3.5;

constexpr double kHoverScale = 1.012;
constexpr double kGlyphSize = 20;
constexpr double kPlayGlyphOffset = 2;

} // namespace

CircularMediaButton::CircularMediaButton(QWidget* parent) : PaintedButton(parent) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CircularMediaButton::setPlaying(bool playing) {
    if (m_playing != playing) {
        m_playing = playing;
        update();
    }
}

QString CircularMediaButton::glyph() const {
    return m_playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

double CircularMediaButton::scaleFor(const ButtonState& state) {
    if (state.reduceMotion) {
        return 1;
    }
    return (state.hovered ? kHoverScale : 1.0) *
           CircularMediaButtonStyle::makeBody(state.pressed, state.reduceMotion).scale();
}

ButtonLook CircularMediaButton::look() const {
    ButtonLook look;
    look.scale = scaleFor(state());
    return look;
}

bool CircularMediaButton::hitButton(const QPoint& position) const {
    const QPointF centre = QRectF(rect()).center();
    const QPointF delta = QPointF(position) + QPointF(0.5, 0.5) - centre;
    const double radius = kSize / 2.0;
    return delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
}

void CircularMediaButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double scale = paintedScale();
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF body(-kBodyDiameter / 2, -kBodyDiameter / 2, kBodyDiameter, kBodyDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(AppTheme::accent, 0.94));
    painter.drawEllipse(body);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme.color(AppTheme::glassHighlight), 1));
    painter.drawEllipse(body.adjusted(0.5, 0.5, -0.5, -0.5));
    // The body is filled with the accent: the ring stands a little off it.
    QPainterPath ring;
    ring.addEllipse(body.adjusted(-kFocusRingGap, -kFocusRingGap, kFocusRingGap, kFocusRingGap));
    FocusRing::paint(painter, ring, this);
    const double offset = m_playing ? 0 : kPlayGlyphOffset;
    QColor glyphColor(Qt::black);
    glyphColor.setAlphaF(0.72f);
    Symbol::paint(painter, QRectF(-kGlyphSize / 2 + offset, -kGlyphSize / 2, kGlyphSize, kGlyphSize), glyph(),
                  glyphColor);
}

} // namespace vz
