#include "ui/window/PaneSurface.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"
#include "ui/window/AppLiquidGlassBackground.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

namespace vz {

PaneSurface* PaneSurface::apply(QWidget* pane, PaneSurfaceShape shape) {
    return new PaneSurface(pane, shape);
}

PaneSurface::PaneSurface(QWidget* pane, PaneSurfaceShape shape) : QWidget(pane), m_shape(shape) {
    setObjectName(QStringLiteral("paneSurface"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(pane->rect());
    pane->installEventFilter(this);
    raise();
}

bool PaneSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Move) {
            // Children added later must stay under the corners.
            raise();
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PaneSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath outline = m_shape.path(bounds);
    QPainterPath outside;
    outside.addRect(bounds);
    outside = outside.subtracted(outline);
    painter.save();
    painter.setClipPath(outside);
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    painter.translate(-origin);
    AppLiquidGlassBackground::paint(painter, window()->size(), bounds.translated(origin));
    painter.restore();
    // The stroke's centre runs on the outline, as a stroked shape does.
    QPen pen(Theme::instance().color(AppTheme::strokeSubtle), 1);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace vz
