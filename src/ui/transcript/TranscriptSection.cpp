#include "ui/transcript/TranscriptSection.h"

#include "app/model/AppModel.h"

namespace vz {

TranscriptSection::TranscriptSection(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {}

} // namespace vz
