#pragma once

#include "core/text/AppLanguage.h"
#include "ui/transcript/TranscriptPlaceholderView.h"

namespace vz {

// Shown where a transcript would be while there is none.
class EmptyTranscriptView : public TranscriptPlaceholderView {
    Q_OBJECT

public:
    explicit EmptyTranscriptView(AppLanguage language, QWidget* parent = nullptr);
    // In the language of the desktop session's preferred languages.
    explicit EmptyTranscriptView(QWidget* parent = nullptr);
};

} // namespace vz
