#include "ui/transcript/EmptyTranscriptView.h"

#include "app/model/AppLocalization.h"

namespace vz {

EmptyTranscriptView::EmptyTranscriptView(AppLanguage language, QWidget* parent)
    : TranscriptPlaceholderView(
          QStringLiteral("text.alignleft"), AppLocalization::value(AppText::transcriptNotReady, language),
          AppLocalization::value(AppText::transcriptNotReadyMessage, language), Told::never, parent) {
    setObjectName(QStringLiteral("emptyTranscript"));
}

EmptyTranscriptView::EmptyTranscriptView(QWidget* parent)
    : EmptyTranscriptView(preferredAppLanguage(systemPreferredLanguages()), parent) {}

} // namespace vz
