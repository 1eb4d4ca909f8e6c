#pragma once

#include "core/records/TranscriptSegment.h"
#include "core/theme/RGBAColor.h"

#include <QStyledItemDelegate>

namespace vz {

// Draws one transcript row: the speaker column (accent dot, label on one line, start time) and
// the text beside it, wrapped and never cut. The row's first text baseline is shared by the label
// and the text. The list is a QListView with this delegate, so only visible rows are drawn.
class TranscriptSegmentRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kSpeakerColumnWidth = 96;
    static constexpr int kColumnSpacing = 12;
    static constexpr int kHorizontalPadding = 2;
    static constexpr int kRowSpacing = 18;
    static constexpr int kLineSpacing = 3;
    static constexpr int kDotSize = 9;
    static constexpr int kDotSpacing = 9;
    static constexpr int kTimeSpacing = 5;

    explicit TranscriptSegmentRow(QObject* parent = nullptr);

    // The row's height at `width`, without the gap to the next row.
    static int height(const TranscriptSegment& segment, int width);
    static void paint(QPainter& painter, const QRect& rect, const TranscriptSegment& segment,
                      const RGBAColor& speakerAccent, bool selected);
    // The width the text wraps in, for a row `width` wide.
    static int textWidth(int width);
    // The label as shown: elided to the speaker column on one line.
    static QString shownLabel(const TranscriptSegment& segment);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vz
