#include "ui/permission/PermissionChromeView.h"

#include "ui/theme/Symbol.h"

#include <QPainter>
#include <QPainterPath>

namespace vz {

// Not transparent for the mouse: Qt would then pass over its children too, and the done button
// sits inside one. A plain widget ignores the clicks it gets, so they reach the card anyway.
PermissionChromeView::PermissionChromeView(QWidget* parent) : QWidget(parent) {}

void PermissionChromeView::setCornerRadius(double radius) {
    m_radius = radius;
    update();
}

void PermissionChromeView::setFill(const QColor& fill) {
    m_fill = fill;
    update();
}

void PermissionChromeView::setBorder(const QColor& border, double width) {
    m_border = border;
    m_borderWidth = width;
    update();
}

void PermissionChromeView::setSymbol(const QString& name, int size) {
    m_symbol = name;
    m_symbolSize = size;
    update();
}

void PermissionChromeView::setSymbolTint(const QColor& tint) {
    m_symbolTint = tint;
    update();
}

void PermissionChromeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    if (m_fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(bounds, m_radius, m_radius);
    }
    if (m_borderWidth > 0 && m_border.alpha() > 0) {
        const double inset = m_borderWidth / 2;
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), m_radius - inset,
                                m_radius - inset);
    }
    if (!m_symbol.isEmpty() && m_symbolSize > 0) {
        const QRectF symbolRect((bounds.width() - m_symbolSize) / 2, (bounds.height() - m_symbolSize) / 2,
                                m_symbolSize, m_symbolSize);
        Symbol::paint(painter, symbolRect, m_symbol, m_symbolTint);
    }
}

} // namespace vz
