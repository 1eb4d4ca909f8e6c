#include "ui/main/ContentView.h"

#include "app/model/AppModel.h"

namespace vz {

ContentView::ContentView(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {}

} // namespace vz
