#include "ui/transcript/TranscriptNoResultsView.h"

#include "app/model/AppLocalization.h"

namespace vz {

TranscriptNoResultsView::TranscriptNoResultsView(AppLanguage language, QWidget* parent)
    : TranscriptPlaceholderView(
          QStringLiteral("magnifyingglass"), AppLocalization::value(AppText::noSearchResults, language),
          AppLocalization::value(AppText::noTranscriptMatches, language), Told::messageAsItShows, parent) {
    setObjectName(QStringLiteral("transcriptNoResults"));
}

} // namespace vz
