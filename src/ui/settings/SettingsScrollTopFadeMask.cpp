#include "ui/settings/SettingsScrollTopFadeMask.h"

#include "ui/theme/Theme.h"
#include "ui/window/AppLiquidGlassBackground.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

constexpr double kMiddleStop = 0.58;
constexpr double kMiddleAlpha = 0.82;

} // namespace

SettingsScrollTopFadeMask::SettingsScrollTopFadeMask(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

double SettingsScrollTopFadeMask::contentAlpha(double fraction) {
    if (!std::isfinite(fraction)) {
        fraction = 0;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= kMiddleStop) {
        return kMiddleAlpha * fraction / kMiddleStop;
    }
    return kMiddleAlpha + (1 - kMiddleAlpha) * (fraction - kMiddleStop) / (1 - kMiddleStop);
}

void SettingsScrollTopFadeMask::paintEvent(QPaintEvent*) {
    QWidget* top = window();
    const QPoint offset = mapTo(top, QPoint(0, 0));
    const double ratio = devicePixelRatioF();
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter backdrop(&layer);
        backdrop.translate(-offset);
        AppLiquidGlassBackground::paint(backdrop, top->size(), QRectF(QPointF(offset), QSizeF(size())));
        backdrop.resetTransform();
        backdrop.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, 255));
        fade.setColorAt(kMiddleStop, QColor::fromRgbF(0, 0, 0, static_cast<float>(1 - kMiddleAlpha)));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        backdrop.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace vz
