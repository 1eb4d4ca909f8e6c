#include "ui/transcript/TranscriptSearchIndex.h"

#include "core/text/TextFolding.h"
#include "core/text/UnicodeText.h"
#include "media/speech/TranscriptSegmentCoalescer.h"

namespace vz {

TranscriptSearchIndex::TranscriptSearchIndex(const TranscriptDocument& transcript)
    : m_merged(TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(
          transcript.segments, transcript.diarization.speakerTimeline)) {
    m_foldedTexts.reserve(m_merged.size());
    m_foldedLabels.reserve(m_merged.size());
    for (const TranscriptSegment& segment : m_merged) {
        m_foldedTexts.push_back(TextFolding::folded(segment.text));
        m_foldedLabels.push_back(TextFolding::folded(segment.speakerLabel));
    }
}

bool TranscriptSearchIndex::hasActiveSearch(const QString& searchText) {
    return !UnicodeText::trimmed(searchText.toStdString()).empty();
}

std::vector<std::size_t> TranscriptSearchIndex::filteredIndices(const QString& searchText) const {
    std::vector<std::size_t> result;
    const std::string query = UnicodeText::trimmed(searchText.toStdString());
    if (query.empty()) {
        result.resize(m_merged.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            result[i] = i;
        }
        return result;
    }
    const std::u16string folded = TextFolding::folded(query);
    for (std::size_t i = 0; i < m_merged.size(); ++i) {
        if (m_foldedTexts[i].find(folded) != std::u16string::npos ||
            m_foldedLabels[i].find(folded) != std::u16string::npos) {
            result.push_back(i);
        }
    }
    return result;
}

std::vector<TranscriptSegment> TranscriptSearchIndex::filteredSegments(const QString& searchText) const {
    std::vector<TranscriptSegment> result;
    for (const std::size_t index : filteredIndices(searchText)) {
        result.push_back(m_merged[index]);
    }
    return result;
}

} // namespace vz
