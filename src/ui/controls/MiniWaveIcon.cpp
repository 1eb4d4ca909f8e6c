#include "ui/controls/MiniWaveIcon.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vz {

MiniWaveIcon::MiniWaveIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize MiniWaveIcon::sizeHint() const {
    return {static_cast<int>(5 * kBarWidth + 4 * kSpacing), static_cast<int>(kBarHeights[2])};
}

void MiniWaveIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::instance().color(AppTheme::accent));
    const double centreY = height() / 2.0;
    double x = (width() - (5 * kBarWidth + 4 * kSpacing)) / 2.0;
    for (const double barHeight : kBarHeights) {
        const QRectF bar(x, centreY - barHeight / 2, kBarWidth, barHeight);
        painter.drawRoundedRect(bar, kBarWidth / 2, kBarWidth / 2);
        x += kBarWidth + kSpacing;
    }
}

} // namespace vz
