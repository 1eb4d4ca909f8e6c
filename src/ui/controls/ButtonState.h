#pragma once

#include "core/theme/AppAppearanceScheme.h"

#include <QColor>
#include <QPointF>

namespace vz {

// Everything a painted button's look depends on.
struct ButtonState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool reduceMotion = false;
    AppAppearanceScheme scheme = AppAppearanceScheme::light;
};

// A button's look for one state; painting only draws this.
struct ButtonLook {
    QColor foreground;
    QColor background;
    QColor stroke;
    double opacity = 1;
    double scale = 1;
    QColor shadowColor;
    double shadowRadius = 0; // 0: no shadow
    QPointF shadowOffset;
};

} // namespace vz
