#pragma once

#include <QWidget>

namespace vz {

// Lays over the top edge of the Settings column so that content scrolled up fades out towards
// the window's edge: it repaints the window's opaque backdrop with the inverse of the fade's
// alpha (the backdrop fully at the edge, nothing below `height`). It takes no input.
class SettingsScrollTopFadeMask : public QWidget {
    Q_OBJECT

public:
    SettingsScrollTopFadeMask(int height, QWidget* parent);

    // How much of the content shows at `fraction` (0 edge … 1 bottom of the fade): 0 at the
    // edge, 0.82 at 0.58, 1 at the bottom, linear between.
    static double contentAlpha(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vz
