#pragma once

#include "ui/controls/MenuPicker.h"

namespace vz {

class AppReadiness;
class SpringValue;

// The capture card's microphone menu, drawn as a borderless rounded button: microphone symbol,
// the chosen input's name, chevron. It is disabled while a capture runs (its owner says so) and
// muted (disabled, faint) while the chosen source mode leaves the microphone out. A screen reader
// hears it as a combo box named by the chosen input; its owner's label names it by relation.
class MicrophonePicker : public MenuPicker {
    Q_OBJECT

public:
    struct Look {
        double opacity = 1;
        double fillOpacity = 1;
        double strokeOpacity = 1;
        double scale = 1;
        bool mutedText = false;
    };
    static Look lookFor(bool includesMicrophone, bool hovered, bool reduceMotion);

    // `readiness` gives the inputs, the chosen one and the capture mode.
    explicit MicrophonePicker(AppReadiness& readiness, QWidget* parent = nullptr);

    // Whether a capture runs that can still be stopped: the input cannot change under it.
    void setCaptureRunning(bool running);
    bool isCaptureRunning() const { return m_captureRunning; }

    bool isHovered() const { return m_hovered; }
    Look look() const;
    QString label() const { return m_label; }
    double paintedScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool includesMicrophone() const;
    void refresh();
    void setHovered(bool hovered);

    AppReadiness& m_readiness;
    QMenu* m_menu;
    bool m_captureRunning = false;
    QString m_label;
    bool m_hovered = false;
    SpringValue* m_scale;
};

} // namespace vz
