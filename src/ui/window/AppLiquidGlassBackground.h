#pragma once

#include <QWidget>

namespace vz {

// The window background every root view sits on: the opaque backdrop standing in for the
// material, `windowBackground` over it, and the sheen-to-shade gradient in screen blend.
class AppLiquidGlassBackground : public QWidget {
    Q_OBJECT

public:
    explicit AppLiquidGlassBackground(QWidget* parent = nullptr);

    // Paints the background of a window of `windowSize`; `painter` is in window coordinates.
    // Pane corner overlays use this to repaint what lies behind a pane.
    static void paint(QPainter& painter, const QSize& windowSize, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The material backdrop alone: one opaque colour per appearance.
class AppMaterialBackdrop {
public:
    static QColor color();
};

} // namespace vz
