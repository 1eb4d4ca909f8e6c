#pragma once

#include "core/theme/AppThemeToken.h"

#include <QColor>
#include <QWidget>

namespace vz {

class SymbolView;
class ThemedLabel;

// A line of text with a symbol in front, both in a tint, on a card-coloured rounded strip that
// spans the available width. The text wraps and is always plain text.
class InlineMessage : public QWidget {
    Q_OBJECT
public:
    InlineMessage(const QString& text, const QString& systemImage, const QColor& tint,
                  QWidget* parent = nullptr);
    // A tint that follows the appearance.
    InlineMessage(const QString& text, const QString& systemImage, const AppThemeToken& tint,
                  QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    const QString& systemImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolView* m_symbol;
    ThemedLabel* m_label;
};

} // namespace vz
