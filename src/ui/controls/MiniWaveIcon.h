#pragma once

#include <QWidget>

namespace vz {

// Five small accent bars (short, taller, tallest, taller, short) marking the selected library
// row. Decoration only: it has no accessible name.
class MiniWaveIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBarWidth = 2;
    static constexpr double kSpacing = 2;
    static constexpr double kBarHeights[5] = {12, 18, 26, 18, 12};

    MiniWaveIcon(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vz
