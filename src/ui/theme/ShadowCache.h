#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>

namespace vz {

// Blurred shadows and halos, made once per (shape, size, corner radius, blur radius, colour,
// pixel ratio) and then only copied: blurring at every paint costs far more than the panel.
class ShadowCache {
public:
    enum class Shape {
        roundedRect,
        ellipse,
    };

    struct Key {
        Shape shape = Shape::roundedRect;
        QSizeF size;
        double cornerRadius = 0;
        double blurRadius = 0;
        QColor color;
        double devicePixelRatio = 1;
    };

    // The shadow of a shape of `key.size`; the pixmap is larger by the blur's reach on every side
    // (see `margin`) and carries the pixel ratio.
    static QPixmap pixmap(const Key& key);
    // How far a blur of `blurRadius` reaches beyond the shape.
    static double margin(double blurRadius);
    // Paints the shadow of a shape whose rectangle is `shapeRect`, moved by `offset`.
    static void paint(class QPainter& painter, const QRectF& shapeRect, const Key& key, QPointF offset);

    static void clear();
    static int size();
};

} // namespace vz
