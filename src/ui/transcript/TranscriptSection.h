#pragma once

#include "core/records/TranscriptDocument.h"
#include "core/records/TranscriptSegment.h"
#include "core/text/AppLanguage.h"
#include "ui/transcript/TranscriptSearchIndex.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace vz {

class AppLibrary;
class EmptyTranscriptView;
class SearchTranscriptVisual;
class TranscriptHeader;
class TranscriptNoResultsView;
class TranscriptRowModel;
class TranscriptRowsView;

// The selected session's transcript in the workspace: a header with the search field and one row
// per displayed segment (neighbouring segments of a speaker merged, then searched), or a
// placeholder when there is nothing to show. Follows the library's transcript; the search text is
// the section's own and starts empty for each recording.
class TranscriptSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 18;

    TranscriptSection(AppLibrary& library, AppLanguage language, QWidget* parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString& text);
    bool hasActiveSearch() const;
    // The rows shown now, in order.
    std::vector<TranscriptSegment> filteredSegments() const;

    TranscriptHeader* header() const { return m_header; }
    TranscriptRowsView* rowsView() const { return m_rows; }
    const TranscriptRowModel& rowModel() const { return *m_rowModel; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void showTranscript();
    void refilter();

    AppLibrary& m_library;
    std::optional<TranscriptDocument> m_transcript;
    TranscriptSearchIndex m_index;
    TranscriptHeader* m_header;
    TranscriptRowModel* m_rowModel;
    TranscriptRowsView* m_rows;
    EmptyTranscriptView* m_empty;
    TranscriptNoResultsView* m_noResults;
};

} // namespace vz
