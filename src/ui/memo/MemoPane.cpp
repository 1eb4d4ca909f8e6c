#include "ui/memo/MemoPane.h"

#include "app/model/AppModel.h"

namespace vz {

MemoPane::MemoPane(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {}

} // namespace vz
