#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace vz {

// Places a window that is about to be shown for the first time fully inside its screen's work
// area (the screen less panels and docks): never larger than it, centred in it. A minimum size
// larger than the work area gives way. The window manager's frame is counted: as the window's own
// once known, else as a typical title bar and border.
class WorkAreaFit {
public:
    static constexpr QMargins kTypicalFrame{4, 30, 4, 4};

    // The client geometry (without the frame) for a window of `wanted` size.
    static QRect fitted(QSize wanted, const QRect& workArea, const QMargins& frame);
    // Applies fitted() to `window` on its screen, lowering its minimum size where needed.
    static void apply(QWidget& window);
    // The largest client size that fits the work area of `window`'s screen; none known: empty.
    static QSize clientSpace(const QWidget& window);
};

} // namespace vz
