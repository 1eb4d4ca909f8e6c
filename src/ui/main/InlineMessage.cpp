#include "ui/main/InlineMessage.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace vz {

namespace {

AppThemeToken fixedToken(const QColor& colour) {
    const RGBAColor rgba{colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
    return {rgba, rgba};
}

} // namespace

InlineMessage::InlineMessage(const QString& text, const QString& systemImage, const QColor& tint,
                             QWidget* parent)
    : InlineMessage(text, systemImage, fixedToken(tint), parent) {}

InlineMessage::InlineMessage(const QString& text, const QString& systemImage, const AppThemeToken& tint,
                             QWidget* parent)
    : QWidget(parent) {
    m_label = new ThemedLabel(text, TextStyle::callout, tint, QFont::Medium, this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int symbolSize = QFontMetrics(m_label->font()).height();
    m_symbol = new SymbolView(systemImage, symbolSize, tint, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(6);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_label, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setAccessibleName(text);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString InlineMessage::text() const {
    return m_label->text();
}

void InlineMessage::setText(const QString& text) {
    m_label->setText(text);
    setAccessibleName(text);
}

const QString& InlineMessage::systemImage() const {
    return m_symbol->symbol();
}

void InlineMessage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::instance().color(AppTheme::card));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace vz
