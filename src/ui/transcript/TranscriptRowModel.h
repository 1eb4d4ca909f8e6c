#pragma once

#include "core/records/TranscriptSegment.h"
#include "core/theme/RGBAColor.h"

#include <QAbstractListModel>

#include <cstddef>
#include <map>
#include <vector>

namespace vz {

// The displayed rows of the transcript list: segments with their speaker colours, and each row's
// height per width, measured once (a keystroke that shows the same rows again measures nothing).
class TranscriptRowModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit TranscriptRowModel(QObject* parent = nullptr);

    // Replaces everything: `segments` are all rows that can ever show (the merged transcript).
    void setSegments(std::vector<TranscriptSegment> segments);
    // Shows the rows at `indices` of the segments, in that order, each with its accent.
    void setDisplayed(std::vector<std::size_t> indices, std::vector<RGBAColor> accents);

    const TranscriptSegment& segment(int row) const {
        return m_segments[m_displayed[static_cast<std::size_t>(row)]];
    }
    const RGBAColor& accent(int row) const { return m_accents[static_cast<std::size_t>(row)]; }
    int displayedCount() const { return static_cast<int>(m_displayed.size()); }

    // The height of the displayed row's content at the list's `width` (the gap below not counted).
    int rowHeight(int row, int width) const;
    // Every displayed row and the gaps between them.
    int totalHeight(int width) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TranscriptSegment> m_segments;
    std::vector<std::size_t> m_displayed;
    std::vector<RGBAColor> m_accents;
    // Per width, the measured height of each segment (0: not measured yet). A few widths are kept
    // because layouts ask for more than one while settling.
    mutable std::map<int, std::vector<int>> m_heights;
};

} // namespace vz
