#pragma once

#include "ui/controls/PaintedButton.h"

namespace vz {

// The play/pause button's press: its label shrinks to 0.958 while pressed, unless reduce motion is
// on.
struct CircularMediaButtonBody {
    bool pressed = false;
    bool reduceMotion = false;

    double scale() const { return pressed && !reduceMotion ? 0.958 : 1.0; }
};

// The play/pause button's style: its body for a press state.
struct CircularMediaButtonStyle {
    static CircularMediaButtonBody makeBody(bool pressed, bool reduceMotion) {
        return {pressed, reduceMotion};
    }
};

// The round play/pause button of the waveform card: an accent disc with a dark glyph. Only the
// inscribed circle takes clicks. Its halo and shadow reach beyond the button, so the card paints
// them underneath at the button's `paintedScale`.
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

    // Hovered 1.012 (the label) times the style's press scale; 1 under reduce motion.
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
