#include "ui/memo/MemoDetailsView.h"

#include "app/model/AppLocalization.h"
#include "ui/controls/EmptyStateView.h"
#include "ui/memo/MemoSection.h"

#include <QVBoxLayout>

namespace vz {

namespace {
constexpr int kSpacing = 22;
}

MemoDetailsView::MemoDetailsView(const std::optional<RecordingSession>& session,
                                 const std::optional<TranscriptDocument>& transcript, AppLanguage language,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("memoDetails"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    if (!session) {
        auto* empty = new EmptyStateView(
            AppLocalization::value(AppText::noRecordingSelected, language), QStringLiteral("waveform"),
            AppLocalization::value(AppText::selectRecordingDetails, language), this);
        empty->setObjectName(QStringLiteral("noRecordingSelected"));
        empty->setAccessibleName(AppLocalization::value(AppText::noRecordingSelected, language));
        empty->setAccessibleDescription(AppLocalization::value(AppText::selectRecordingDetails, language));
        layout->addWidget(empty);
        return;
    }
    QStringList recording{QString::fromStdString(session->title)};
    recording << AppLocalization::memoDetails(*session, language);
    auto* recordingSection =
        new MemoSection(AppLocalization::value(AppText::recording, language), recording, this);
    recordingSection->setObjectName(QStringLiteral("detailsRecording"));
    layout->addWidget(recordingSection);
    auto* files = new MemoSection(AppLocalization::value(AppText::files, language),
                                  AppLocalization::fileDetails(*session, language), this);
    files->setObjectName(QStringLiteral("detailsFiles"));
    layout->addWidget(files);
    if (transcript) {
        auto* counts = new MemoSection(
            AppLocalization::value(AppText::transcript, language),
            {AppLocalization::segmentCount(static_cast<std::int64_t>(transcript->segments.size()), language),
             AppLocalization::speakerCount(transcript->diarization.speakerCount, language)},
            this);
        counts->setObjectName(QStringLiteral("detailsTranscript"));
        layout->addWidget(counts);
    }
}

} // namespace vz
