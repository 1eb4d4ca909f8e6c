#pragma once

#include "core/text/AppLanguage.h"
#include "ui/theme/LoopTicker.h"

#include <QAbstractButton>

class QAccessibleInterface;

namespace vz {

class AppRecording;
class Spinner;
class SpringValue;

// The record button's press: its label shrinks to 0.968 while pressed, unless reduce motion is on.
struct OrbButtonBody {
    bool pressed = false;
    bool reduceMotion = false;

    double scale() const { return pressed && !reduceMotion ? 0.968 : 1.0; }
};

// The record button's style: its body for a press state.
struct OrbButtonStyle {
    static OrbButtonBody makeBody(bool pressed, bool reduceMotion) { return {pressed, reduceMotion}; }
};

// The capture card's round record button: a warm gradient orb that starts a recording, and while
// one runs a red orb with a stop square that stops it (a white spinner while the stop is saved).
//
// The widget is the 92-point label square. The halo and the body's shadow reach past it, so the
// owner paints them underneath with `paintUnderlay` (the card does). While recording the orb
// pulses (0.9 s each way); the pulse changes the body by about 2 px, so it repaints only about a
// dozen times a second, in the frames the waveform card draws anyway. Hover is followed while the
// owner is enabled, also when the button itself is disabled.
//
// While a start or a stop is under way the button cannot be pressed. It is disabled then, unless it
// has the keyboard: it keeps the focus through the start or the stop, refuses the keys and clicks
// that would press it, and tells a screen reader it is unavailable, so a key pressed meanwhile never
// moves on to another control and presses that.
class RecordingOrbButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kLabelSize = 92;
    static constexpr double kBodyDiameter = 72;
    // The pulse repaints on every other tick of the waveform's 1/24 s timeline, in its frames.
    static constexpr int kPulseTickMilliseconds = LoopTicker::kRecordingFrameMilliseconds;
    static constexpr int kPulseTicksPerFrame = 2;

    RecordingOrbButton(AppRecording& recording, AppLanguage language, bool isRecording,
                       QWidget* parent = nullptr);

    void setRecording(bool isRecording);
    bool isRecording() const { return m_isRecording; }
    // Follows the recording road: enabled state, glyph and accessibility label.
    void refresh();
    // Whether the recording road lets it start or stop now; it may keep the focus while not.
    bool isPressable() const { return m_pressable; }
    // The capture card's status line beside it ("Recording", "Processing locally", "Ready to
    // record"), its description to a screen reader: read with the button, and spoken when it changes
    // while the button has the focus, so a start or a stop pressed here is heard at once.
    void setStatus(const QString& status);

    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

    bool isHovered() const { return m_hovered; }
    bool pulse() const { return m_pulse; }
    bool isPulseTicking() const;
    bool showsStopGlyph() const;
    bool showsSpinner() const;

    // 1.0, 1.014 hovered, 1.025 pulsing (recording only), 1.039 both; always 1 under reduce motion.
    static double orbScale(bool isRecording, bool pulse, bool hovered, bool reduceMotion);
    double orbScale() const;
    // The scale being painted (the pulse's and hover's animated values and the press).
    double paintedScale() const;

    // Halo and body shadow around `centre`, in the painter's coordinates.
    void paintUnderlay(class QPainter& painter, QPointF centre) const;
    // The area the underlay covers around the button's centre, relative to it.
    static QRectF underlayReach();

    QSize sizeHint() const override { return {kLabelSize, kLabelSize}; }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);
    void followPress();
    void followMotion();
    double pulseAmount() const;
    void repaintWithUnderlay();

    AppRecording& m_recording;
    const AppLanguage m_language;
    bool m_isRecording;
    bool m_hovered = false;
    bool m_pulse = false;
    double m_pulseStartSeconds = 0;
    SpringValue* m_hover;
    SpringValue* m_press;
    LoopTicker* m_pulseTicker;
    int m_pulseTicks = 0;
    Spinner* m_spinner;
    bool m_pressable = true;
};

} // namespace vz
