#pragma once

#include "ui/controls/ButtonState.h"

#include <QAbstractButton>

namespace vz {

class SpringValue;

// The 38 × 38 square button that holds one symbol (or a short text).
struct SquareIconButtonStyle {
    static ButtonLook look(const ButtonState& state);
};

class SquareIconButton : public QAbstractButton {
    Q_OBJECT

public:
    // `symbol` names a Symbol; the tooltip is the button's only text.
    SquareIconButton(const QString& symbol, const QString& toolTip, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    ButtonState state() const;
    ButtonLook look() const { return SquareIconButtonStyle::look(state()); }
    double paintedScale() const;
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followState();

    QString m_symbol;
    bool m_hovered = false;
    bool m_wasDown = false;
    SpringValue* m_scale;
};

} // namespace vz
