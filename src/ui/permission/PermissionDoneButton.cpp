#include "ui/permission/PermissionDoneButton.h"

#include "ui/theme/Symbol.h"

#include <QPainter>

namespace vz {

PermissionDoneButton::PermissionDoneButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // The card never takes the keyboard from the settings window.
    setFocusPolicy(Qt::NoFocus);
}

void PermissionDoneButton::setTint(const QColor& tint) {
    m_tint = tint;
    update();
}

void PermissionDoneButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = m_tint;
    if (isDown()) {
        tint.setAlphaF(tint.alphaF() * 0.6f);
    }
    Symbol::paint(painter, QRectF(rect()), QStringLiteral("checkmark"), tint);
}

} // namespace vz
