#pragma once

#include "core/process/ProcessRunning.h"
#include "media/ffmpeg/FFmpegAudioToolError.h"

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

// The one way the capture runs the ffmpeg program: converting a file to 16 kHz mono, and turning
// the per-source capture files into one AAC file (re-encoding one source or mixing two) followed
// by that conversion. Keeps no state between runs; copies share the runner and may run at once.
class FFmpegAudioTool {
public:
    // The only places ffmpeg is looked for, in this order; the search path is never consulted.
    static constexpr std::array<const char*, 3> kSearchLocations = {
        "/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"};
    static constexpr double kTimeoutSeconds = 1800;
    static constexpr const char* kFallbackDiagnostic = "ffmpeg exited without usable diagnostics.";
    static constexpr const char* kNothingToMix = "No microphone or system audio samples were captured.";
    static constexpr const char* kMixFilter =
        "[0:a][1:a]amix=inputs=2:duration=longest:dropout_transition=0[a]";

    // `executableOverride`, when given, is run as it is, without any check.
    explicit FFmpegAudioTool(std::shared_ptr<ProcessRunning> runner,
                             std::optional<std::filesystem::path> executableOverride = std::nullopt);

    // The first executable among kSearchLocations, or none.
    static std::optional<std::filesystem::path> findExecutable();

    // Converts `input` to one channel at 16000 Hz, overwriting `output` (whose name gives the
    // format). Every output is the owner's alone (mode 0600). Without an output nothing runs and
    // the call succeeds.
    std::expected<void, FFmpegAudioToolError>
    normalizeAudio(const std::filesystem::path& input, const std::optional<std::filesystem::path>& output,
                   std::stop_token stopToken = {}) const;

    // Writes `audio` as AAC from the source files that exist (system audio first, then the
    // microphone; two are mixed for as long as the longer one lasts), then converts it to
    // `normalized`.
    std::expected<void, FFmpegAudioToolError> mixCapturedAudio(
        const std::optional<std::filesystem::path>& systemAudio,
        const std::optional<std::filesystem::path>& microphoneAudio, const std::filesystem::path& audio,
        const std::optional<std::filesystem::path>& normalized, std::stop_token stopToken = {}) const;

    // The whole environment an ffmpeg at `executable` runs with: a PATH of fixed folders led by
    // the executable's own, plus TMPDIR, LANG and LC_ALL when this process has them non-empty.
    static ProcessEnvironment ffmpegEnvironment(const std::filesystem::path& executable);

private:
    std::expected<std::filesystem::path, AudioCaptureError> findFFmpeg() const;
    // Runs ffmpeg writing `output`, which it finds already made with mode 0600.
    std::expected<void, FFmpegAudioToolError> runFFmpeg(const std::vector<std::string>& arguments,
                                                        const std::filesystem::path& output,
                                                        std::stop_token stopToken) const;

    std::shared_ptr<ProcessRunning> m_runner;
    std::optional<std::filesystem::path> m_executableOverride;
};

} // namespace vz
