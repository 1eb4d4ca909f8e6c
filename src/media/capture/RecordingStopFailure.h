#pragma once

#include "media/capture/AudioCaptureError.h"
#include "media/capture/RecordingOutput.h"

#include <optional>

namespace vz {

// Why a stop failed, with what the recording left behind so those files are not lost.
struct RecordingStopFailure {
    AudioCaptureError error;
    // The recording's files as far as they exist on disk; none when nothing was recording.
    std::optional<RecordingOutput> partial;
};

} // namespace vz
