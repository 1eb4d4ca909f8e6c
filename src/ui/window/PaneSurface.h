#pragma once

#include "ui/window/PaneSurfaceShape.h"

#include <QWidget>

namespace vz {

// Makes a pane a pane surface: a mouse-transparent overlay on top of it repaints the window
// background outside the pane's rounded outline (widget masks would leave aliased corners) and
// strokes the outline in `strokeSubtle`. The pane keeps painting its own background.
class PaneSurface : public QWidget {
    Q_OBJECT

public:
    // Attaches an overlay to `pane`, which owns it.
    static PaneSurface* apply(QWidget* pane, PaneSurfaceShape shape = PaneSurfaceShape{14});

    const PaneSurfaceShape& shape() const { return m_shape; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PaneSurface(QWidget* pane, PaneSurfaceShape shape);

    PaneSurfaceShape m_shape;
};

// The same for any widget: paneSurface(widget) with the panes' radius of 14.
inline PaneSurface* paneSurface(QWidget* pane) {
    return PaneSurface::apply(pane);
}

} // namespace vz
