#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vz {

// The interface's symbols: our own line drawings on a 20-unit grid with one stroke width,
// compiled in as SVG and tinted when drawn. Names are the symbol names the views use
// ("checkmark.circle.fill").
class Symbol {
public:
    static QStringList names();
    static bool exists(const QString& name);
    // The symbol at `size` logical pixels in `tint`; empty for an unknown name.
    static QPixmap pixmap(const QString& name, int size, const QColor& tint, double devicePixelRatio = 1.0);
    static void paint(class QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint);
};

} // namespace vz
