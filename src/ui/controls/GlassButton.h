#pragma once

#include "core/theme/AppThemeToken.h"
#include "ui/controls/PaintedButton.h"

namespace vz {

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

// One glass button. Label texts from data go through actionText().
class GlassButton : public PaintedButton {
    Q_OBJECT

public:
    GlassButton(const QString& text, GlassButtonStyle style, QWidget* parent = nullptr);

    const GlassButtonStyle& style() const { return m_style; }
    // An optional symbol before the label, and the label's place in the body (centred unless
    // told otherwise; a leading label sits 12 in from the body's edge).
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    void setLabelAlignment(Qt::Alignment alignment);
    ButtonLook look() const override { return m_style.look(state()); }
    // Space around the body for its scale, and below it for its hover shadow.
    static constexpr int kMargin = 5;
    static constexpr int kShadowRoom = 11;
    QRectF bodyRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlassButtonStyle m_style;
    QString m_symbol;
    Qt::Alignment m_labelAlignment = Qt::AlignCenter;
};

} // namespace vz
