#pragma once

#include "core/theme/AppThemeToken.h"
#include "ui/controls/ButtonState.h"

#include <QAbstractButton>

namespace vz {

class SpringValue;

// The tinted glass button: `primary` is a white label on a strong tint, `secondary` a tinted
// label on a light wash.
struct GlassButtonStyle {
    enum class Prominence {
        primary,
        secondary,
    };

    AppThemeToken tint;
    Prominence prominence = Prominence::primary;

    QColor backgroundColor(const ButtonState& state) const;
    ButtonLook look(const ButtonState& state) const;
};

// One glass button. Hover is followed only while enabled, so a button disabled under the pointer
// keeps its hovered look until it is enabled again. Label texts from data go through
// actionText().
class GlassButton : public QAbstractButton {
    Q_OBJECT

public:
    GlassButton(const QString& text, GlassButtonStyle style, QWidget* parent = nullptr);

    const GlassButtonStyle& style() const { return m_style; }
    bool isHovered() const { return m_hovered; }
    ButtonState state() const;
    ButtonLook look() const { return m_style.look(state()); }
    // The scale being painted (it springs towards look().scale).
    double paintedScale() const;
    // Space around the body for its scale, and below it for its hover shadow.
    static constexpr int kMargin = 5;
    static constexpr int kShadowRoom = 11;
    QRectF bodyRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void followState();

    GlassButtonStyle m_style;
    bool m_hovered = false;
    bool m_wasDown = false;
    SpringValue* m_scale;
};

} // namespace vz
