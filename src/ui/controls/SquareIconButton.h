#pragma once

#include "ui/controls/PaintedButton.h"

namespace vz {

// The 38 × 38 square button that holds one symbol (or a short text).
struct SquareIconButtonStyle {
    static ButtonLook look(const ButtonState& state);
};

class SquareIconButton : public PaintedButton {
    Q_OBJECT

public:
    // `symbol` names a Symbol; the tooltip is the button's only text.
    SquareIconButton(const QString& symbol, const QString& toolTip, QWidget* parent = nullptr);

    ButtonLook look() const override { return SquareIconButtonStyle::look(state()); }
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace vz
