#pragma once

#include "app/model/AppModelDependencies.h"

namespace vz {

// What the program's model is built with on this desktop: the sound-server monitor that tells it
// the accesses and microphones, and the permission assistant that opens the sound settings. The
// rest are the model's own defaults. Call on the main thread after the QApplication exists.
AppModelDependencies applicationModelDependencies();

} // namespace vz
