#pragma once

#include "core/theme/AppThemeToken.h"

#include <QWidget>

namespace vz {

class SpringValue;

// The painted ground of the small status cards and rows of the setup views: a rounded fill of
// the control colour, 18 % stronger under the pointer, and an outline that strengthens from its
// resting opacity to full. The hover springs in (at once under reduce motion) and, unless motion
// is reduced, grows the painted ground by 0.3 %; the children never move.
class HoverCardSurface : public QWidget {
    Q_OBJECT

public:
    struct Look {
        double cornerRadius;
        AppThemeToken stroke;
        double restingStrokeOpacity;
    };

    explicit HoverCardSurface(Look look, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // The current frame of the hover: fill opacity factor (1 ... 1.18), outline opacity and the
    // ground's scale.
    double fillOpacityFactor() const;
    double strokeOpacity() const;
    double paintedScale() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    Look m_look;
    bool m_hovered = false;
    SpringValue* m_progress;
};

} // namespace vz
