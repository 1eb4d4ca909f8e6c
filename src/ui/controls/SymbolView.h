#pragma once

#include "core/theme/AppThemeToken.h"

#include <QWidget>

namespace vz {

// One symbol drawn in a colour token at a fixed square size; decoration only, so it takes no
// focus and has no accessible name of its own.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbol, int size, const AppThemeToken& colour, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setColour(const AppThemeToken& colour);
    const AppThemeToken& colour() const { return m_colour; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_size;
    AppThemeToken m_colour;
};

} // namespace vz
