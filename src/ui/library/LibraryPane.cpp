#include "ui/library/LibraryPane.h"

#include "app/model/AppModel.h"

namespace vz {

LibraryPane::LibraryPane(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {}

} // namespace vz
