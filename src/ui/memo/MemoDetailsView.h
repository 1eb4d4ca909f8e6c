#pragma once

#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

#include <optional>

namespace vz {

// The Details tab: the recording's facts, which of its files are saved and, with a transcript,
// how many stored segments and speakers it has.
class MemoDetailsView : public QWidget {
    Q_OBJECT

public:
    MemoDetailsView(const std::optional<RecordingSession>& session,
                    const std::optional<TranscriptDocument>& transcript, AppLanguage language,
                    QWidget* parent = nullptr);
};

} // namespace vz
