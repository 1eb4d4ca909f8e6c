#include "ui/theme/ShadowCache.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vz {

namespace {

QString keyText(const ShadowCache::Key& key) {
    return QStringLiteral("%1|%2x%3|%4|%5|%6|%7")
        .arg(static_cast<int>(key.shape))
        .arg(key.size.width())
        .arg(key.size.height())
        .arg(key.cornerRadius)
        .arg(key.blurRadius)
        .arg(key.color.rgba64().toArgb32())
        .arg(key.devicePixelRatio);
}

QCache<QString, QPixmap>& cache() {
    // Cost is in kilobytes: about 16 MB of shadows at most.
    static QCache<QString, QPixmap> pixmaps(16 * 1024);
    return pixmaps;
}

// One pass of a box blur over one channel, rows then columns.
void boxBlur(std::vector<float>& data, int width, int height, int radius) {
    if (radius < 1) {
        return;
    }
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)));
    const float scale = 1.0F / static_cast<float>(2 * radius + 1);
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += at(i, std::clamp(k, 0, length - 1));
            }
            for (int j = 0; j < length; ++j) {
                line[static_cast<std::size_t>(j)] = sum * scale;
                sum += at(i, std::min(j + radius + 1, length - 1)) - at(i, std::max(j - radius, 0));
            }
            for (int j = 0; j < length; ++j) {
                at(i, j) = line[static_cast<std::size_t>(j)];
            }
        }
    };
    pass(height, width,
         [&](int row, int column) -> float& { return data[static_cast<std::size_t>(row * width + column)]; });
    pass(width, height,
         [&](int column, int row) -> float& { return data[static_cast<std::size_t>(row * width + column)]; });
}

} // namespace

double ShadowCache::margin(double blurRadius) {
    return std::ceil(blurRadius * 1.5);
}

QPixmap ShadowCache::pixmap(const Key& key) {
    const QString text = keyText(key);
    if (const QPixmap* found = cache().object(text)) {
        return *found;
    }
    const double ratio = key.devicePixelRatio;
    const double reach = margin(key.blurRadius);
    const int width = static_cast<int>(std::ceil((key.size.width() + 2 * reach) * ratio));
    const int height = static_cast<int>(std::ceil((key.size.height() + 2 * reach) * ratio));
    if (width <= 0 || height <= 0) {
        return {};
    }
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QRectF shape(reach, reach, key.size.width(), key.size.height());
        if (key.shape == Shape::ellipse) {
            painter.drawEllipse(shape);
        } else {
            painter.drawRoundedRect(shape, key.cornerRadius, key.cornerRadius);
        }
    }
    std::vector<float> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<std::size_t>(y * width + x)] = row[x] / 255.0F;
        }
    }
    // Three box passes approach a Gaussian whose standard deviation is half the radius.
    const double sigma = key.blurRadius * ratio / 2.0;
    const int box = static_cast<int>(std::round(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0 - 0.5));
    for (int i = 0; i < 3; ++i) {
        boxBlur(alpha, width, height, box);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor colour = key.color;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double a = alpha[static_cast<std::size_t>(y * width + x)] * colour.alphaF();
            row[x] = qRgba(static_cast<int>(std::lround(colour.red() * a)),
                           static_cast<int>(std::lround(colour.green() * a)),
                           static_cast<int>(std::lround(colour.blue() * a)),
                           static_cast<int>(std::lround(255 * a)));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(ratio);
    cache().insert(text, new QPixmap(result), std::max(1, width * height * 4 / 1024));
    return result;
}

void ShadowCache::paint(QPainter& painter, const QRectF& shapeRect, const Key& key, QPointF offset) {
    Key sized = key;
    sized.size = shapeRect.size();
    const QPixmap shadow = pixmap(sized);
    const double reach = margin(key.blurRadius);
    painter.drawPixmap(shapeRect.topLeft() + offset - QPointF(reach, reach), shadow);
}

void ShadowCache::clear() {
    cache().clear();
}

int ShadowCache::size() {
    return static_cast<int>(cache().count());
}

} // namespace vz
