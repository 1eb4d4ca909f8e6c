#pragma once

#include <QColor>
#include <QWidget>

namespace vz {

class LoopTicker;

// A small turning arc for work in progress. It turns once a second by the animation clock and
// stops repainting while its window is hidden or minimised; under reduce motion it stands still.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int diameter = 16, QWidget* parent = nullptr);

    bool isTicking() const;
    // Draws the arc in `tint` over a faint ring of it (a spinner on a coloured button); without
    // a tint, the accent arc over the control fill.
    void setTint(const QColor& tint);
    // The arc's start angle in degrees at the clock's current time.
    double angle() const;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QColor m_tint;
    LoopTicker* m_ticker;
};

} // namespace vz
