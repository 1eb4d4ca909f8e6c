#pragma once

#include "ui/theme/LoopTicker.h"

#include <QWidget>

#include <vector>

class QAccessibleInterface;

namespace vz {

// An 8-pixel bar of the newest input level while a recording runs; an empty, faded track
// otherwise. The fill springs to each new level, also under reduce motion. The spring is stepped
// on the waveform's 1/24 s timeline, so the meter and the bars share their frames.
class MicrophoneLevelMeter : public QWidget {
    Q_OBJECT

public:
    // Its interface for assistive tools; installed with the program's others at start-up.
    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

    static constexpr int kHeight = 8;
    static constexpr int kFrameMilliseconds = LoopTicker::kRecordingFrameMilliseconds;

    MicrophoneLevelMeter(std::vector<double> levels, bool isActive, QWidget* parent = nullptr);

    void setLevels(const std::vector<double>& levels, bool isActive);
    bool isActive() const { return m_isActive; }
    // The last level held to 0...1 while active and not empty, else 0; a non-finite level is 0.
    double displayedLevel() const;
    static double displayedLevel(const std::vector<double>& levels, bool isActive);
    // The displayed level as a whole percentage, halves away from zero: "13%".
    QString accessibleValue() const;
    double paintedLevel() const;
    bool isAnimating() const;

    QSize sizeHint() const override { return {208, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    std::vector<double> m_levels;
    bool m_isActive;
    double m_painted;
    double m_velocity = 0;
    double m_lastStepSeconds = 0;
    LoopTicker* m_ticker;
};

} // namespace vz
