#include "ui/main/MiniWaveIcon.h"

namespace vz {

MiniWaveIcon::MiniWaveIcon(QWidget* parent) : QWidget(parent) {}

} // namespace vz
