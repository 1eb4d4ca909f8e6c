#pragma once

#include <QRectF>

namespace vz {

// Where the sound settings window is: its frame (window manager's frame included) and the
// available area of the screen that holds most of it. Device-independent pixels, top-left origin.
struct SettingsWindowSnapshot {
    QRectF frame;
    QRectF visibleFrame;

    bool operator==(const SettingsWindowSnapshot&) const = default;
};

} // namespace vz
