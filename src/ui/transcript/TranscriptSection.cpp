#include "ui/transcript/TranscriptSection.h"

#include "app/model/AppLibrary.h"
#include "app/model/AppLocalization.h"
#include "core/theme/SpeakerAccentPalette.h"
#include "ui/transcript/EmptyTranscriptView.h"
#include "ui/transcript/SearchTranscriptVisual.h"
#include "ui/transcript/TranscriptHeader.h"
#include "ui/transcript/TranscriptNoResultsView.h"
#include "ui/transcript/TranscriptRowModel.h"
#include "ui/transcript/TranscriptRowsView.h"

#include <QVBoxLayout>

namespace vz {

TranscriptSection::TranscriptSection(AppLibrary& library, AppLanguage language, QWidget* parent)
    : QWidget(parent), m_library(library), m_header(new TranscriptHeader(language, this)),
      m_rowModel(new TranscriptRowModel(this)), m_rows(new TranscriptRowsView(*m_rowModel, this)),
      m_empty(new EmptyTranscriptView(language, this)),
      m_noResults(new TranscriptNoResultsView(language, this)) {
    setObjectName(QStringLiteral("transcriptSection"));
    m_rows->setObjectName(QStringLiteral("transcriptRows"));
    m_rows->setAccessibleName(AppLocalization::value(AppText::transcript, language));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_header);
    layout->addWidget(m_rows);
    layout->addWidget(m_empty);
    layout->addWidget(m_noResults);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(m_header->search(), &SearchTranscriptVisual::textChanged, this, &TranscriptSection::refilter);
    connect(&library, &AppLibrary::currentTranscriptChanged, this, &TranscriptSection::showTranscript);
    connect(&library, &AppLibrary::selectedSessionIDChanged, this, [this] { setSearchText(QString()); });
    showTranscript();
}

QString TranscriptSection::searchText() const {
    return m_header->search()->text();
}

void TranscriptSection::setSearchText(const QString& text) {
    m_header->search()->setText(text);
}

bool TranscriptSection::hasActiveSearch() const {
    return TranscriptSearchIndex::hasActiveSearch(searchText());
}

std::vector<TranscriptSegment> TranscriptSection::filteredSegments() const {
    std::vector<TranscriptSegment> result;
    for (int row = 0; row < m_rowModel->displayedCount(); ++row) {
        result.push_back(m_rowModel->segment(row));
    }
    return result;
}

int TranscriptSection::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void TranscriptSection::showTranscript() {
    m_transcript = m_library.currentTranscript();
    m_index = m_transcript ? TranscriptSearchIndex(*m_transcript) : TranscriptSearchIndex();
    m_rowModel->setSegments(m_index.mergedSegments());
    m_header->setSearchShown(m_transcript.has_value());
    refilter();
}

void TranscriptSection::refilter() {
    std::vector<std::size_t> indices = m_index.filteredIndices(searchText());
    const auto& merged = m_index.mergedSegments();
    std::vector<std::string> labels;
    labels.reserve(indices.size());
    for (const std::size_t index : indices) {
        labels.push_back(merged[index].speakerLabel);
    }
    const auto map = SpeakerAccentPalette::accentMap(labels);
    std::vector<RGBAColor> accents;
    accents.reserve(indices.size());
    for (const std::string& label : labels) {
        const auto found = map.find(label);
        accents.push_back(found != map.end() ? found->second : SpeakerAccentPalette::accent(label));
    }
    const bool hasRows = !indices.empty();
    m_rowModel->setDisplayed(std::move(indices), std::move(accents));

    // Rows; else no results for an active search; else the transcript is not ready.
    m_rows->setVisible(m_transcript && hasRows);
    m_noResults->setVisible(m_transcript && !hasRows && hasActiveSearch());
    m_empty->setVisible(!m_transcript || (!hasRows && !hasActiveSearch()));
    updateGeometry();
}

} // namespace vz
