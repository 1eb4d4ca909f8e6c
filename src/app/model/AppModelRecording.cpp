#include "app/model/AppModel.h"

namespace vz {

void AppModel::startRecording() {}

void AppModel::stopRecording() {}

} // namespace vz
