#include "ui/controls/SpacedText.h"

#include "ui/controls/DataText.h"

namespace vz {

SpacedText::SpacedText(const QString& text, double lineSpacing, QWidget* parent)
    : QLabel(parent), m_plainText(text) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(
        QStringLiteral("<p style=\"white-space: pre-wrap; margin: 0; -qt-line-height-type: line-distance; "
                       "line-height: %1px;\">%2</p>")
            .arg(lineSpacing)
            .arg(richTextEscaped(text)));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SpacedText::setColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

} // namespace vz
