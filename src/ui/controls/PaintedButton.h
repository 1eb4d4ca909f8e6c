#pragma once

#include "ui/controls/ButtonState.h"

#include <QAbstractButton>

namespace vz {

class SpringValue;

// What the painted buttons share: a hover flag followed only while enabled (a button disabled
// under the pointer keeps its hovered look until it is enabled again), and a scale that springs
// to the look's scale — with the press spring when the pressed state changed, the hover spring
// otherwise, at once under reduce motion.
class PaintedButton : public QAbstractButton {
    Q_OBJECT

public:
    bool isHovered() const { return m_hovered; }
    ButtonState state() const;
    virtual ButtonLook look() const = 0;
    // The scale being painted.
    double paintedScale() const;

protected:
    explicit PaintedButton(QWidget* parent);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void followState();

    bool m_hovered = false;
    bool m_wasDown = false;
    SpringValue* m_scale;
};

} // namespace vz
