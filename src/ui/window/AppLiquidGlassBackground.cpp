#include "ui/window/AppLiquidGlassBackground.h"

#include "core/theme/AppTheme.h"
#include "core/theme/MaterialBackdropColor.h"
#include "ui/theme/Theme.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

namespace vz {

QColor AppMaterialBackdrop::color() {
    return Theme::instance().color(kMaterialBackdropColor);
}

AppLiquidGlassBackground::AppLiquidGlassBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AppLiquidGlassBackground::paint(QPainter& painter, const QSize& windowSize, const QRectF& area) {
    const Theme& theme = Theme::instance();
    painter.save();
    painter.fillRect(area, AppMaterialBackdrop::color());
    painter.fillRect(area, theme.color(AppTheme::windowBackground));
    QLinearGradient gradient(0, 0, 0, windowSize.height());
    gradient.setColorAt(0, theme.color(AppTheme::backgroundSheen));
    gradient.setColorAt(0.5, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, theme.color(AppTheme::backgroundShade));
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(area, gradient);
    painter.restore();
}

void AppLiquidGlassBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The gradient spans the window, so a background placed lower down continues it.
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    painter.translate(-origin);
    // Each exposed rectangle alone: frames that change a few small areas far apart (a meter, a
    // row of bars) would otherwise fill everything between them.
    for (const QRect& area : event->region()) {
        paint(painter, window()->size(), QRectF(area.translated(origin)));
    }
}

} // namespace vz
