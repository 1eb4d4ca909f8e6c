#pragma once

#include "core/records/TranscriptDocument.h"
#include "core/records/TranscriptSegment.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace vz {

// The rows a transcript shows: its segments merged for reading, with the search forms of their
// texts and labels prepared once, so a keystroke only scans. Case is ignored by full case
// folding after the NFC form; accents still count ("cafe" does not find "café").
class TranscriptSearchIndex {
public:
    TranscriptSearchIndex() = default;
    explicit TranscriptSearchIndex(const TranscriptDocument& transcript);

    const std::vector<TranscriptSegment>& mergedSegments() const { return m_merged; }

    // Whether `searchText` holds more than white space and line breaks.
    static bool hasActiveSearch(const QString& searchText);
    // The positions in mergedSegments() of the rows shown for `searchText`, in order: every row
    // without an active search, else those whose text or speaker label contains the trimmed
    // query (taken literally).
    std::vector<std::size_t> filteredIndices(const QString& searchText) const;
    // The same rows as segments.
    std::vector<TranscriptSegment> filteredSegments(const QString& searchText) const;

private:
    std::vector<TranscriptSegment> m_merged;
    std::vector<std::u16string> m_foldedTexts;
    std::vector<std::u16string> m_foldedLabels;
};

} // namespace vz
