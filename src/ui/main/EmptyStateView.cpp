#include "ui/main/EmptyStateView.h"

namespace vz {

EmptyStateView::EmptyStateView(const QString&, const QString&, const QString&, QWidget* parent)
    : QWidget(parent) {}

} // namespace vz
