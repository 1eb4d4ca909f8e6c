#include "ui/setup/PermissionGuideView.h"

namespace vz {

PermissionGuideView::PermissionGuideView(AppModel&, QWidget* parent) : QWidget(parent) {}

} // namespace vz
