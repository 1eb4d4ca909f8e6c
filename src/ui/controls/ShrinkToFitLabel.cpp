#include "ui/controls/ShrinkToFitLabel.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vz {

ShrinkToFitLabel::ShrinkToFitLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShrinkToFitLabel::setText(const QString& text) {
    m_text = text;
    updateGeometry();
    update();
}

void ShrinkToFitLabel::setMinimumScaleFactor(double factor) {
    m_minimumScaleFactor = factor;
    update();
}

void ShrinkToFitLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ShrinkToFitLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

double ShrinkToFitLabel::fittedScale() const {
    const double natural = QFontMetricsF(font()).horizontalAdvance(m_text);
    if (natural <= width() || natural <= 0) {
        return 1;
    }
    return std::max(m_minimumScaleFactor, width() / natural);
}

QString ShrinkToFitLabel::shownText() const {
    QFont scaled = font();
    scaled.setPointSizeF(font().pointSizeF() * fittedScale());
    return QFontMetricsF(scaled).elidedText(m_text, Qt::ElideRight, width());
}

QSize ShrinkToFitLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize ShrinkToFitLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void ShrinkToFitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont scaled = font();
    scaled.setPointSizeF(font().pointSizeF() * fittedScale());
    painter.setFont(scaled);
    painter.setPen(m_color.isValid() ? m_color : Theme::instance().color(AppTheme::textPrimary));
    painter.drawText(rect(), static_cast<int>(m_alignment) | Qt::TextSingleLine, shownText());
}

} // namespace vz
