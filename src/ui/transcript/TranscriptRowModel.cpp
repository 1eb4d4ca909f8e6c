#include "ui/transcript/TranscriptRowModel.h"

#include "core/text/DurationFormat.h"
#include "ui/transcript/TranscriptSegmentRow.h"

namespace vz {

namespace {
constexpr std::size_t kKeptWidths = 4;
}

TranscriptRowModel::TranscriptRowModel(QObject* parent) : QAbstractListModel(parent) {}

void TranscriptRowModel::setSegments(std::vector<TranscriptSegment> segments) {
    beginResetModel();
    m_segments = std::move(segments);
    m_displayed.clear();
    m_accents.clear();
    m_heights.clear();
    endResetModel();
}

void TranscriptRowModel::setDisplayed(std::vector<std::size_t> indices, std::vector<RGBAColor> accents) {
    beginResetModel();
    m_displayed = std::move(indices);
    m_accents = std::move(accents);
    m_accents.resize(m_displayed.size());
    endResetModel();
}

int TranscriptRowModel::rowHeight(int row, int width) const {
    auto found = m_heights.find(width);
    if (found == m_heights.end()) {
        if (m_heights.size() >= kKeptWidths) {
            m_heights.erase(m_heights.begin());
        }
        found = m_heights.emplace(width, std::vector<int>(m_segments.size(), 0)).first;
    }
    const std::size_t index = m_displayed[static_cast<std::size_t>(row)];
    int& height = found->second[index];
    if (height == 0) {
        height = TranscriptSegmentRow::height(m_segments[index], width);
    }
    return height;
}

int TranscriptRowModel::totalHeight(int width) const {
    if (m_displayed.empty()) {
        return 0;
    }
    int total = TranscriptSegmentRow::kRowSpacing * (displayedCount() - 1);
    for (int row = 0; row < displayedCount(); ++row) {
        total += rowHeight(row, width);
    }
    return total;
}

int TranscriptRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : displayedCount();
}

QVariant TranscriptRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= displayedCount()) {
        return {};
    }
    const TranscriptSegment& shown = segment(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(shown.text);
    case Qt::AccessibleTextRole:
        // Read out as the row reads: who spoke, when, then what was said.
        return QStringLiteral("%1, %2, %3")
            .arg(QString::fromStdString(shown.speakerLabel),
                 QString::fromStdString(formatDuration(shown.start)), QString::fromStdString(shown.text));
    default:
        return {};
    }
}

} // namespace vz
