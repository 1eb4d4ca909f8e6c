#pragma once

#include <QWidget>

namespace vz {

class LoopTicker;

// The thin highlight that slides along the top edge of a setup guide: a 130 × 2 capsule fading
// in and out of the accent colour, travelling from 18 to 260 across and back, 1.8 s each way
// with ease-in-out, for as long as it is active. It repaints only while its window shows.
// The owner places it over its top edge and switches it off under reduce motion.
class SetupShimmerBar : public QWidget {
    Q_OBJECT

public:
    explicit SetupShimmerBar(QWidget* parent);

    static constexpr double kStartOffset = 18;
    static constexpr double kEndOffset = 260;
    static constexpr double kLegSeconds = 1.8;
    static constexpr QSizeF kSize{130, 2};

    // Shows and moves the bar, or hides it. The travel starts from 18 the first time it is made
    // active.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isMoving() const;
    // The sideways offset after `seconds` of travel.
    static double offsetAt(double seconds);
    double offset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    double m_startSeconds = -1;
    LoopTicker* m_ticker;
};

} // namespace vz
