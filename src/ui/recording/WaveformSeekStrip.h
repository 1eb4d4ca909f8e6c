#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QAccessibleInterface;

namespace vz {

class WaveformCard;

// The clear strip over the waveform's plot that seeks: a region on each side of the play button's
// gap takes clicks and drags; a drag that starts in a region keeps seeking past the plot's ends.
// For assistive technology it is one slider whose value is the position in seconds and reads
// "position of length"; increase and decrease (and Left/Right while focused) step by the card's
// seek step.
class WaveformSeekStrip : public QWidget {
    Q_OBJECT

public:
    // Its interface for assistive tools; installed with the program's others at start-up.
    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

    explicit WaveformSeekStrip(WaveformCard& card);

    WaveformCard& card() const { return m_card; }
    // Tells a screen reader that the shown position changed.
    void announcePosition();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    WaveformCard& m_card;
    // The x offset of the region a running drag started in.
    std::optional<double> m_dragRegionOffset;
    std::function<void(double)> m_drag;
};

} // namespace vz
