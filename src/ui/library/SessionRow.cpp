/*
 * Measures and paints one library row with QPainter; no widget exists per row. The fonts come from
 * the text styles, and the height comes from the two line heights plus padding, with a floor. Text
 * is fitted by eliding. paint scales the row about its centre by the hover and press springs
 * unless motion is reduced. It then blends the background and outline from clear through the hover
 * wash to the selected colours, and draws the title, the fitted detail line and the icon, which is
 * rendered from its widget. fitDetailLine and elidedTitle are the measurements paint itself uses,
 * so a caller gets the same text that is drawn.
 */
#include "ui/library/SessionRow.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/FocusRing.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

// Insets of the content from the row's rectangle, on each side, in pixels.
constexpr double kPaddingX = 13;
constexpr double kPaddingY = 11;
constexpr double kLineSpacing = 7;
constexpr double kDetailSpacing = 8;
constexpr double kStateSpacer = 4;
constexpr double kIconSpacer = 6;
constexpr int kMinimumHeight = 70;
// A state title narrower than this is left out rather than shown as a stub.
constexpr double kMinimumStateWidth = 24;

// Blends each RGBA channel linearly: t = 0 gives `from` and t = 1 gives `to`. For example, clear
// mixed toward opaque black at 0.5 gives black at alpha 0.5. t is not clamped here, so callers
// pass clamped values.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

// The icon's own size; the drawn sizes of the dot and the wave icon when it does not say.
QSize iconSize(QWidget* icon, bool isSelected) {
    // No icon gives an invalid size, which paint checks before rendering anything.
    if (!icon) {
        return {};
    }
    const QSize hint = icon->sizeHint();
    // A hint that is invalid or empty falls back to 18×26 for the selected row's icon and to 8×8
    // for a dot.
    return hint.isValid() && !hint.isEmpty() ? hint : (isSelected ? QSize(18, 26) : QSize(8, 8));
}

} // namespace

QFont SessionRow::titleFont() {
    return textStyleFont(TextStyle::callout, QFont::DemiBold);
}

QFont SessionRow::detailFont() {
    return textStyleFont(TextStyle::caption);
}

// Example: a 17 px title line and a 14 px detail line give 17 + 7 + 14 = 38, plus 2 × 11 padding =
// 60, so the 70 floor wins.
int SessionRow::height() {
    const double content =
        QFontMetricsF(titleFont()).height() + kLineSpacing + QFontMetricsF(detailFont()).height();
    return std::max(kMinimumHeight, static_cast<int>(std::ceil(content + 2 * kPaddingY)));
}

QString SessionRow::elidedTitle(const QString& title, double width) {
    return QFontMetricsF(titleFont()).elidedText(title, Qt::ElideMiddle, width);
}

// Worked cases with date 80 and duration 40, so fixed = 128. At width 200 there is 68 left for the
// state, so a 90 px state title is elided to 68. At width 150 only 18 is left, under 24, so the
// state is dropped and the date kept. At width 100 the fixed part overflows, so the date is elided
// to 100 − 8 − 40 = 52.
SessionRow::DetailLine SessionRow::fitDetailLine(const Content& content, double width) {
    const QFontMetricsF metrics(detailFont());
    DetailLine line{content.date, content.duration, content.stateTitle};
    const double date = metrics.horizontalAdvance(content.date);
    const double duration = metrics.horizontalAdvance(content.duration);
    const double fixed = date + kDetailSpacing + duration;
    const double forState = width - fixed - kStateSpacer;
    if (metrics.horizontalAdvance(content.stateTitle) <= forState) {
        return line;
    }
    if (forState >= kMinimumStateWidth) {
        line.stateTitle = metrics.elidedText(content.stateTitle, Qt::ElideRight, forState);
        return line;
    }
    line.stateTitle.clear();
    if (fixed > width) {
        line.date = metrics.elidedText(content.date, Qt::ElideRight,
                                       std::max(0.0, width - kDetailSpacing - duration));
    }
    return line;
}

void SessionRow::paint(QPainter& painter, const QRectF& rect, const Content& content,
                       const SessionRowMotion& motion, bool reduceMotion, QWidget* icon) {
    const Theme& theme = Theme::instance();
    const double hover = std::clamp(motion.hover, 0.0, 1.0);
    const double selection = std::clamp(motion.selection, 0.0, 1.2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!reduceMotion) {
        // Example: hover 1 and press 0 give 1.004; hover 1 and press 1 give 1.004 × 0.992 ≈ 0.996.
        // press is not clamped.
        const double scale = (1 + 0.004 * hover) * (1 - 0.008 * motion.press);
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
    }

    // Background: clear, the hover wash, the selected fill; the outline likewise, fading to none.
    const QColor clear(0, 0, 0, 0);
    const QColor hoverFill = theme.color(AppTheme::controlFill, 0.64);
    const QColor selectedFill = theme.color(AppTheme::selectedFill);
    // Colours use the selection clamped to 0…1, so a value above 1 paints the same as fully
    // selected.
    const double s = std::clamp(selection, 0.0, 1.0);
    const QColor fill = mix(mix(clear, hoverFill, hover), selectedFill, s);
    const QColor restingStroke = theme.color(AppTheme::strokeSubtle, 0.5);
    QColor stroke = mix(mix(restingStroke, theme.color(AppTheme::strokeLight, 0.9), hover),
                        theme.color(AppTheme::selectedStroke), s);
    // The outline's alpha is scaled by the stronger of hover and selection. A resting row (both 0)
    // gets alpha 0, and the check below then skips the stroke.
    stroke.setAlphaF(stroke.alphaF() * static_cast<float>(std::max(hover, s)));
    // Inset by half a pixel so the 1 px stroke falls on pixel centres inside the rectangle.
    const QRectF shapeRect = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, fill);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
    }
    if (content.showsFocusRing) {
        FocusRing::stroke(painter, shape);
    }

    const QRectF inner = rect.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const QSize iconBox = iconSize(icon, content.isSelected);
    // Room for the icon and its spacer is taken off. The zero floor keeps a negative width out of
    // the elision calls.
    const double textWidth = std::max(0.0, inner.width() - kIconSpacer - iconBox.width());
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    const double blockHeight = titleMetrics.height() + kLineSpacing + detailMetrics.height();
    // Centres the two-line block vertically within the padded area.
    const double top = inner.top() + (inner.height() - blockHeight) / 2;

    painter.setFont(titleFont());
    painter.setPen(theme.color(AppTheme::textPrimary));
    const QRectF titleRect(inner.left(), top, textWidth, titleMetrics.height());
    // Titles are data: plain text, the middle elided.
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     elidedTitle(content.title, textWidth));

    painter.setFont(detailFont());
    painter.setPen(theme.color(AppTheme::textMuted));
    const DetailLine line = fitDetailLine(content, textWidth);
    const QRectF detailRect(inner.left(), top + titleMetrics.height() + kLineSpacing, textWidth,
                            detailMetrics.height());
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    painter.drawText(detailRect, flags | Qt::AlignLeft, line.date);
    // The duration starts after the drawn, possibly elided, date plus spacing. The state is drawn
    // right-aligned in the whole detail rectangle, and fitDetailLine has already sized it to fit
    // beside them.
    const double durationLeft = inner.left() + detailMetrics.horizontalAdvance(line.date) + kDetailSpacing;
    painter.drawText(QRectF(durationLeft, detailRect.top(), std::max(0.0, detailRect.right() - durationLeft),
                            detailRect.height()),
                     flags | Qt::AlignLeft, line.duration);
    painter.drawText(detailRect, flags | Qt::AlignRight, line.stateTitle);

    if (icon && iconBox.isValid()) {
        // The widget is resized to the box before rendering so that it lays itself out at the
        // drawn size.
        if (icon->size() != iconBox) {
            icon->resize(iconBox);
        }
        // Right-aligned and vertically centred in the padded area. The painter is translated
        // because render draws at the origin; restore below undoes this and the scale.
        const QPointF at(inner.right() - iconBox.width(), inner.center().y() - iconBox.height() / 2.0);
        painter.translate(at);
        icon->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    painter.restore();
}

} // namespace vz
