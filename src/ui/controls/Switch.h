#pragma once

#include <QAbstractButton>

namespace vz {

class SpringValue;

// An on/off switch: accent track when on, control fill when off, white knob that springs across.
class Switch : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(QWidget* parent = nullptr);

    // 0 off … 1 on, as painted.
    double knobPosition() const;

    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    SpringValue* m_knob;
};

} // namespace vz
