#include "ui/transcript/EmptyTranscriptView.h"

namespace vz {

EmptyTranscriptView::EmptyTranscriptView(QWidget* parent) : QWidget(parent) {}

} // namespace vz
