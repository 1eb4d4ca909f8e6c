#pragma once

#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppRecording.h"
#include "app/model/HarnessHost.h"

#include <memory>

namespace vz {

class AppModel;

// The model as each area's host: what an area asks of the rest of the application is answered
// by the model, or by the area that owns it. Every area is made before any of them asks.
class AppModelHosts {
public:
    AppModelHosts() = delete;

    static std::unique_ptr<AppLibrary::Host> library(AppModel& model);
    static std::unique_ptr<AppPlayback::Host> playback(AppModel& model);
    static std::unique_ptr<AppReadiness::Host> readiness(AppModel& model);
    static std::unique_ptr<HarnessHost> harnesses(AppModel& model);
    static std::unique_ptr<AppMemos::Host> memos(AppModel& model);
    static std::unique_ptr<AppRecording::Host> recording(AppModel& model);
};

} // namespace vz
