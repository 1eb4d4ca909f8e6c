#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vz {

// The card's done button: a checkmark only; its text is its accessible name.
class PermissionDoneButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor tint READ tint)

public:
    explicit PermissionDoneButton(QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint = Qt::black;
};

} // namespace vz
