#pragma once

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
    // The arc's start angle in degrees at the clock's current time.
    double angle() const;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    LoopTicker* m_ticker;
};

} // namespace vz
