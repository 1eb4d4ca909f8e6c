#include "ui/main/StateDot.h"

namespace vz {

StateDot::StateDot(ProcessingState, AppLanguage, QWidget* parent) : QWidget(parent) {}

} // namespace vz
