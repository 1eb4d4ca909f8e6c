#include "ui/transcript/TranscriptSegmentRow.h"

#include "core/text/DurationFormat.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"
#include "ui/transcript/TranscriptRowModel.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

struct RowFonts {
    QFont label = textStyleFont(TextStyle::callout, QFont::DemiBold);
    QFont time = digitFont(textStyleFont(TextStyle::callout));
    QFont text = textStyleFont(TextStyle::body);
    double labelAscent = QFontMetricsF(label).ascent();
    double labelHeight = QFontMetricsF(label).height();
    double timeHeight = QFontMetricsF(time).height();
    double textAscent = QFontMetricsF(text).ascent();
    double textLineHeight = QFontMetricsF(text).height();
    // Advances of the words seen so far: a transcript repeats its words, so measuring a long one
    // shapes each word once instead of every row.
    QHash<QString, double> wordAdvances;
};

// Fonts follow the application font, which tests and the desktop may change.
RowFonts& fonts() {
    static RowFonts cached;
    static QFont basis;
    if (!(basis == QGuiApplication::font())) {
        basis = QGuiApplication::font();
        cached = RowFonts{};
    }
    return cached;
}

// The shared first baseline, from the row's top.
double baseline(const RowFonts& f) {
    return std::max(f.labelAscent, f.textAscent);
}

double advance(RowFonts& f, const QString& text, qsizetype start, qsizetype length) {
    const QString word = text.mid(start, length);
    auto found = f.wordAdvances.constFind(word);
    if (found != f.wordAdvances.constEnd()) {
        return *found;
    }
    const double width = QFontMetricsF(f.text).horizontalAdvance(word);
    if (f.wordAdvances.size() > 20000) {
        f.wordAdvances.clear();
    }
    f.wordAdvances.insert(word, width);
    return width;
}

bool isBreakingSpace(QChar c) {
    return c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F);
}

struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Greedy wrapping at spaces; a word wider than the line is cut between characters. Line breaks in
// the text end a line. The same lines are measured and drawn, so a row's height always matches
// what it paints.
std::vector<Line> wrappedLines(RowFonts& f, const QString& text, double width) {
    std::vector<Line> lines;
    const QFontMetricsF metrics(f.text);
    const double space = metrics.horizontalAdvance(QLatin1Char(' '));
    qsizetype lineStart = 0;
    qsizetype lineEnd = 0;
    double lineWidth = 0;
    bool lineEmpty = true;
    const auto finish = [&] {
        lines.push_back({lineStart, lineEmpty ? 0 : lineEnd - lineStart});
        lineEmpty = true;
        lineWidth = 0;
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] == QLatin1Char('\n')) {
            finish();
            lineStart = ++i;
            continue;
        }
        if (isBreakingSpace(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && !isBreakingSpace(text[end])) {
            ++end;
        }
        const double wordWidth = advance(f, text, i, end - i);
        if (lineEmpty && wordWidth <= width) {
            lineStart = i;
            lineEnd = end;
            lineWidth = wordWidth;
            lineEmpty = false;
            i = end;
            continue;
        }
        if (!lineEmpty) {
            if (lineWidth + space + wordWidth <= width) {
                lineEnd = end;
                lineWidth += space + wordWidth;
                i = end;
            } else {
                finish();
                lineStart = i;
            }
            continue;
        }
        // A word wider than the line: as many characters as fit, at least one, then the rest.
        lineStart = i;
        double cutWidth = 0;
        qsizetype cut = i;
        while (cut < end) {
            const qsizetype step = (text[cut].isHighSurrogate() && cut + 1 < end) ? 2 : 1;
            const double next = metrics.horizontalAdvance(text.mid(cut, step));
            if (cut > i && cutWidth + next > width) {
                break;
            }
            cutWidth += next;
            cut += step;
        }
        lineEnd = cut;
        lineWidth = cutWidth;
        lineEmpty = false;
        i = cut;
        if (cut < end) {
            finish();
            lineStart = cut;
        }
    }
    if (!lineEmpty || lines.empty() || (n > 0 && text[n - 1] == QLatin1Char('\n'))) {
        finish();
    }
    return lines;
}

} // namespace

TranscriptSegmentRow::TranscriptSegmentRow(QObject* parent) : QStyledItemDelegate(parent) {}

int TranscriptSegmentRow::textWidth(int width) {
    return std::max(1, width - 2 * kHorizontalPadding - kSpeakerColumnWidth - kColumnSpacing);
}

QString TranscriptSegmentRow::shownLabel(const TranscriptSegment& segment) {
    QString label = QString::fromStdString(segment.speakerLabel);
    // One line: line breaks inside a label would add lines.
    label.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QFontMetricsF(fonts().label)
        .elidedText(label, Qt::ElideRight, kSpeakerColumnWidth - kDotSize - kDotSpacing);
}

int TranscriptSegmentRow::height(const TranscriptSegment& segment, int width) {
    RowFonts& f = fonts();
    const double base = baseline(f);
    const double speakerColumn = (base - f.labelAscent) + f.labelHeight + kTimeSpacing + f.timeHeight;
    const auto lines = wrappedLines(f, QString::fromStdString(segment.text), textWidth(width));
    const double textHeight = (base - f.textAscent) + static_cast<double>(lines.size()) * f.textLineHeight +
                              static_cast<double>(lines.size() - 1) * kLineSpacing;
    return static_cast<int>(std::ceil(std::max(speakerColumn, textHeight)));
}

void TranscriptSegmentRow::paint(QPainter& painter, const QRect& rect, const TranscriptSegment& segment,
                                 const RGBAColor& speakerAccent, bool selected) {
    RowFonts& f = fonts();
    const Theme& theme = Theme::instance();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect).adjusted(0, -4, 0, 4), 8, 8);
        painter.fillPath(shape, theme.color(AppTheme::selectedFill, 0.6));
    }
    const double base = baseline(f);
    const double left = rect.left() + kHorizontalPadding;
    const QColor accent = Theme::toQColor(speakerAccent);

    // Speaker column.
    const double labelTop = rect.top() + base - f.labelAscent;
    const double dotTop = labelTop + (f.labelHeight - kDotSize) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(left, dotTop, kDotSize, kDotSize));
    painter.setFont(f.label);
    painter.setPen(accent);
    const double labelLeft = left + kDotSize + kDotSpacing;
    painter.drawText(QRectF(labelLeft, labelTop, kSpeakerColumnWidth - kDotSize - kDotSpacing, f.labelHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel(segment));
    painter.setFont(f.time);
    painter.setPen(theme.color(AppTheme::textMuted));
    painter.drawText(QRectF(left, labelTop + f.labelHeight + kTimeSpacing, kSpeakerColumnWidth, f.timeHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(formatDuration(segment.start)));

    // Text column.
    const QString text = QString::fromStdString(segment.text);
    painter.setFont(f.text);
    painter.setPen(theme.color(AppTheme::textSecondary));
    const double textLeft = left + kSpeakerColumnWidth + kColumnSpacing;
    double lineBaseline = rect.top() + base;
    for (const Line& line : wrappedLines(f, text, textWidth(rect.width()))) {
        painter.drawText(QPointF(textLeft, lineBaseline), text.mid(line.start, line.length));
        lineBaseline += f.textLineHeight + kLineSpacing;
    }
    painter.restore();
}

void TranscriptSegmentRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = qobject_cast<const TranscriptRowModel*>(index.model());
    if (!model || index.row() >= model->displayedCount()) {
        return;
    }
    QRect rect = option.rect;
    rect.setHeight(model->rowHeight(index.row(), option.rect.width()));
    paint(*painter, rect, model->segment(index.row()), model->accent(index.row()),
          option.state.testFlag(QStyle::State_Selected));
}

QSize TranscriptSegmentRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const TranscriptRowModel*>(index.model());
    if (!model || index.row() >= model->displayedCount()) {
        return {};
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int gap = index.row() + 1 < model->displayedCount() ? kRowSpacing : 0;
    return {width, model->rowHeight(index.row(), width) + gap};
}

} // namespace vz
