#pragma once

#include "support/WaitUntil.h"

#include "AssembledAreas.h"

namespace vz::test {

// The recording road with the areas it works with, assembled as the program assembles them (see
// AssembledAreas), and without the model.
struct RecordingAlone : AssembledAreas {
    // Starts a recording and waits until its capture runs.
    bool start() {
        recording->startRecording();
        return waitUntil([&] { return recording->recordingSessionID().has_value() && !isBusy(); });
    }
};

} // namespace vz::test
