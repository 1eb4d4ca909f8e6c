#pragma once

#include "core/process/ProcessRunnerError.h"
#include "media/capture/AudioCaptureError.h"

#include <string>
#include <variant>

namespace vz {

// What an ffmpeg run can fail with: the tool's own capture error (ffmpeg missing, a failed
// conversion, nothing to mix) or the runner's error passed on unchanged (launch, time-out, stop).
class FFmpegAudioToolError {
public:
    FFmpegAudioToolError(AudioCaptureError error) : m_error(std::move(error)) {}
    FFmpegAudioToolError(ProcessRunnerError error) : m_error(std::move(error)) {}

    const AudioCaptureError* captureError() const { return std::get_if<AudioCaptureError>(&m_error); }
    const ProcessRunnerError* runnerError() const { return std::get_if<ProcessRunnerError>(&m_error); }

    std::string description() const;

private:
    std::variant<AudioCaptureError, ProcessRunnerError> m_error;
};

} // namespace vz
