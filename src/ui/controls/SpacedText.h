#pragma once

#include <QLabel>

namespace vz {

// Wrapped, selectable text from data with extra space between its lines. The text is never
// markup: it is escaped into the rich text that line spacing needs, with its spaces and line
// breaks kept, and copying a selection gives the characters as stored.
class SpacedText : public QLabel {
    Q_OBJECT

public:
    SpacedText(const QString& text, double lineSpacing, QWidget* parent = nullptr);

    // The text as given.
    const QString& plainText() const { return m_plainText; }
    void setColor(const QColor& color);

private:
    QString m_plainText;
};

} // namespace vz
