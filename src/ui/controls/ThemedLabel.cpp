/*
 * Shows plain text in a theme colour token and can cap it at a number of lines, ending the last
 * one with an ellipsis. The constructor and setColour both go through followTheme, which turns the
 * token and opacity into the palette's WindowText colour; Theme::changed calls it again.
 * setMaximumLines turns on wrapping and limits the height. paintEvent then asks cutLines for the
 * cut lines and paints them itself, or leaves painting to QLabel when the list is empty.
 */
#include "ui/controls/ThemedLabel.h"

#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace vz {

ThemedLabel::ThemedLabel(const QString& text, TextStyle style, const AppThemeToken& colour,
                         std::optional<QFont::Weight> weight, QWidget* parent)
    : QLabel(parent), m_colour(colour) {
    // Plain text keeps markup from being rendered, and cutLines lays out the raw text() as it is.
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
    m_maximumLines = lines;
    setWordWrap(true);
    // One spare pixel over whole lines: a line spacing of 16 with 3 lines gives a height of 49.
    setMaximumHeight(QFontMetrics(font()).lineSpacing() * lines + 1);
    update();
}

QStringList ThemedLabel::cutLines() const {
    const int width = contentsRect().width();
    // An empty result hands painting back to QLabel: there is no maximum (the default 0) or no
    // width yet.
    if (m_maximumLines <= 0 || width <= 0) {
        return {};
    }
    const QString full = text();
    QTextLayout layout(full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    bool overflows = false;
    // The loop asks for one line more than the maximum, and a valid extra line is what marks
    // overflow. Text that fills the maximum exactly ends the loop with overflows still false.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (lines.size() == m_maximumLines) {
            overflows = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        lines << full.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (!overflows) {
        return {};
    }
    const QString rest = full.mid(lastStart).simplified();
    lines.back() = QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
    return lines;
}

void ThemedLabel::paintEvent(QPaintEvent* event) {
    const QStringList lines = cutLines();
    if (lines.isEmpty()) {
        // A text that fits keeps the label's own painting, with its selection.
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    for (int i = 0; i < lines.size(); ++i) {
        // Each line sits lineSpacing below the previous one, matching the height set in
        // setMaximumLines.
        const QRect lineRect(area.left(), area.top() + i * lineSpacing, area.width(), lineSpacing);
        painter.drawText(lineRect, static_cast<int>(Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine,
                         lines[i]);
    }
}

void ThemedLabel::followTheme() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::instance().color(m_colour, m_opacity));
    setPalette(palette);
}

} // namespace vz
