#include "ui/controls/ThemedLabel.h"

#include "ui/theme/Theme.h"

#include <QFontMetrics>

namespace vz {

ThemedLabel::ThemedLabel(const QString& text, TextStyle style, const AppThemeToken& colour,
                         std::optional<QFont::Weight> weight, QWidget* parent)
    : QLabel(parent), m_colour(colour) {
    setTextFormat(Qt::PlainText);
    setFont(textStyleFont(style, weight));
    setText(text);
    connect(&Theme::instance(), &Theme::changed, this, &ThemedLabel::followTheme);
    followTheme();
}

void ThemedLabel::setColour(const AppThemeToken& colour, double opacity) {
    m_colour = colour;
    m_opacity = opacity;
    followTheme();
}

void ThemedLabel::setMaximumLines(int lines) {
    setWordWrap(true);
    setMaximumHeight(QFontMetrics(font()).lineSpacing() * lines + 1);
}

void ThemedLabel::followTheme() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::instance().color(m_colour, m_opacity));
    setPalette(palette);
}

} // namespace vz
