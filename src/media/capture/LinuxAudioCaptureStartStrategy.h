#pragma once

namespace vz {

// How a recording is captured.
enum class LinuxAudioCaptureStartStrategy {
    microphoneRecorder, // the default microphone alone, written straight to the session's file
    captureStream,      // every other case: per-source files mixed at the stop
};

} // namespace vz
