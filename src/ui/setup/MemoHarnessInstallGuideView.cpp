#include "ui/setup/MemoHarnessInstallGuideView.h"

namespace vz {

MemoHarnessInstallGuideView::MemoHarnessInstallGuideView(AppModel&, QWidget* parent) : QWidget(parent) {}

} // namespace vz
