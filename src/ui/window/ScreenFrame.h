#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

namespace vz {

// A widget's rectangle on the screen (top-left origin, logical pixels) for placing something
// beside it. Only X11 tells a client where its windows are: on Wayland, offscreen, or while the
// widget is hidden there is none.
std::optional<QRect> globalFrame(const QWidget& widget);

} // namespace vz
