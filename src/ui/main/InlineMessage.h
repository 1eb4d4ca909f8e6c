#pragma once

#include <QColor>
#include <QWidget>

namespace vz {

// One line of text with a symbol, in a tint.
class InlineMessage : public QWidget {
    Q_OBJECT
public:
    InlineMessage(const QString& text, const QString& systemImage, const QColor& tint,
                  QWidget* parent = nullptr);
};

} // namespace vz
