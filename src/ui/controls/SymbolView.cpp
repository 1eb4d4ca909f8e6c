#include "ui/controls/SymbolView.h"

#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vz {

SymbolView::SymbolView(const QString& symbol, int size, const AppThemeToken& colour, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_colour(colour) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol != m_symbol) {
        m_symbol = symbol;
        update();
    }
}

void SymbolView::setColour(const AppThemeToken& colour) {
    if (!(colour == m_colour)) {
        m_colour = colour;
        update();
    }
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbol::paint(painter, QRectF(rect()), m_symbol, Theme::instance().color(m_colour));
}

} // namespace vz
