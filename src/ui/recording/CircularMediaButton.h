#pragma once

#include "ui/controls/PaintedButton.h"

namespace vz {

// The round play/pause button of the waveform card: an accent disc with a dark glyph. Only the
// inscribed circle takes clicks. Its halo and shadow reach beyond the button, so the card paints
// them underneath (see `haloScale`).
class CircularMediaButton : public PaintedButton {
    Q_OBJECT

public:
    static constexpr int kSize = 72;
    static constexpr double kBodyDiameter = 58;

    explicit CircularMediaButton(QWidget* parent = nullptr);

    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing);
    // The glyph's symbol name.
    QString glyph() const;

    // Hovered 1.012 and pressed 0.958, multiplied; 1 under reduce motion.
    static double scaleFor(const ButtonState& state);
    ButtonLook look() const override;

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_playing = false;
};

} // namespace vz
