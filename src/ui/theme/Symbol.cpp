#include "ui/theme/Symbol.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The symbols live in this static library; the linker keeps them only when asked for.
static void initSymbolResources() {
    Q_INIT_RESOURCE(symbols);
}

namespace vz {

namespace {

void ensureResources() {
    static const bool done = [] {
        initSymbolResources();
        return true;
    }();
    (void)done;
}

QString resourcePath(const QString& name) {
    return QStringLiteral(":/vz/symbols/%1.svg").arg(name);
}

} // namespace

QStringList Symbol::names() {
    ensureResources();
    QStringList result;
    for (const QString& file :
         QDir(QStringLiteral(":/vz/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        result << file.chopped(4);
    }
    return result;
}

bool Symbol::exists(const QString& name) {
    ensureResources();
    return QFile::exists(resourcePath(name));
}

QPixmap Symbol::pixmap(const QString& name, int size, const QColor& tint, double devicePixelRatio) {
    ensureResources();
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid() || size <= 0) {
        return {};
    }
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // The drawings are masks: black is ink, white cuts a hole (the mark inside a filled circle).
    const QRgb ink = tint.rgba();
    for (int y = 0; y < pixels; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const QRgb pixel = qUnpremultiply(row[x]);
            const double coverage =
                qAlpha(pixel) / 255.0 * (1.0 - qGray(pixel) / 255.0) * qAlpha(ink) / 255.0;
            const auto channel = [coverage](int value) {
                return static_cast<int>(std::lround(value * coverage));
            };
            row[x] = qRgba(channel(qRed(ink)), channel(qGreen(ink)), channel(qBlue(ink)),
                           static_cast<int>(std::lround(255 * coverage)));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void Symbol::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint) {
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int size = static_cast<int>(std::round(std::min(rect.width(), rect.height())));
    const QPixmap image = pixmap(name, size, tint, ratio);
    const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    painter.drawPixmap(topLeft, image);
}

} // namespace vz
