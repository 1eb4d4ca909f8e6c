#pragma once

#include "core/text/AppLanguage.h"
#include "ui/transcript/TranscriptPlaceholderView.h"

namespace vz {

// Shown when the transcript search matches no row; a screen reader is told its message as it shows.
class TranscriptNoResultsView : public TranscriptPlaceholderView {
    Q_OBJECT

public:
    explicit TranscriptNoResultsView(AppLanguage language, QWidget* parent = nullptr);
};

} // namespace vz
