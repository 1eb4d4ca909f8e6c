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
#include <QTextLayout>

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
};

// Fonts follow the application font, which tests and the desktop may change.
const RowFonts& fonts() {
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

QString segmentText(const TranscriptSegment& segment) {
    return QString::fromStdString(segment.text);
}

// Lays the text out at `width`; returns its height with the extra line spacing.
double layoutText(QTextLayout& layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + TranscriptSegmentRow::kLineSpacing;
    }
    layout.endLayout();
    return layout.lineCount() > 0 ? y - TranscriptSegmentRow::kLineSpacing : 0;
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
    const RowFonts& f = fonts();
    const double base = baseline(f);
    const double speakerColumn = (base - f.labelAscent) + f.labelHeight + kTimeSpacing + f.timeHeight;
    QTextLayout layout(segmentText(segment), f.text);
    const double textHeight = (base - f.textAscent) +
                              std::max(layoutText(layout, textWidth(width)), QFontMetricsF(f.text).height());
    return static_cast<int>(std::ceil(std::max(speakerColumn, textHeight)));
}

void TranscriptSegmentRow::paint(QPainter& painter, const QRect& rect, const TranscriptSegment& segment,
                                 const RGBAColor& speakerAccent, bool selected) {
    const RowFonts& f = fonts();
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
    QTextLayout layout(segmentText(segment), f.text);
    layoutText(layout, textWidth(rect.width()));
    painter.setPen(theme.color(AppTheme::textSecondary));
    layout.draw(&painter,
                QPointF(left + kSpeakerColumnWidth + kColumnSpacing, rect.top() + base - f.textAscent));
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
