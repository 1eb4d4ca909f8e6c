#include "ui/recording/CaptureCard.h"

namespace vz {

CaptureCard::CaptureCard(AppModel&, QWidget* parent) : QWidget(parent) {}

} // namespace vz
