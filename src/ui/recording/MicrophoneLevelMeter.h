#pragma once

#include <QWidget>

#include <vector>

namespace vz {

class SpringValue;

// An 8-pixel bar of the newest input level while a recording runs; an empty, faded track
// otherwise. The fill springs to each new level, also under reduce motion.
class MicrophoneLevelMeter : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 8;

    MicrophoneLevelMeter(std::vector<double> levels, bool isActive, QWidget* parent = nullptr);

    void setLevels(const std::vector<double>& levels, bool isActive);
    bool isActive() const { return m_isActive; }
    // The last level held to 0...1 while active and not empty, else 0; a non-finite level is 0.
    double displayedLevel() const;
    static double displayedLevel(const std::vector<double>& levels, bool isActive);
    // The displayed level as a whole percentage, halves away from zero: "13%".
    QString accessibleValue() const;
    double paintedLevel() const;

    QSize sizeHint() const override { return {208, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_levels;
    bool m_isActive;
    SpringValue* m_fill;
};

} // namespace vz
