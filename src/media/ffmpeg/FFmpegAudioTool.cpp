#include "media/ffmpeg/FFmpegAudioTool.h"

#include "core/text/UserFacingDiagnostics.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace vz {

FFmpegAudioTool::FFmpegAudioTool(std::shared_ptr<ProcessRunning> runner,
                                 std::optional<std::filesystem::path> executableOverride)
    : m_runner(std::move(runner)), m_executableOverride(std::move(executableOverride)) {}

std::optional<std::filesystem::path> FFmpegAudioTool::findExecutable() {
    for (const char* location : kSearchLocations) {
        std::error_code error;
        if (::access(location, X_OK) == 0 && !std::filesystem::is_directory(location, error)) {
            return std::filesystem::path(location);
        }
    }
    return std::nullopt;
}

std::expected<std::filesystem::path, AudioCaptureError> FFmpegAudioTool::findFFmpeg() const {
    if (m_executableOverride) {
        return *m_executableOverride;
    }
    if (auto found = findExecutable()) {
        return *found;
    }
    return std::unexpected(AudioCaptureError::ffmpegMissing());
}

ProcessEnvironment FFmpegAudioTool::ffmpegEnvironment(const std::filesystem::path& executable) {
    const std::string candidates[] = {executable.parent_path().string(),
                                      "/opt/homebrew/bin",
                                      "/usr/local/bin",
                                      "/usr/bin",
                                      "/bin",
                                      "/usr/sbin",
                                      "/sbin"};
    std::vector<std::string> folders;
    for (const auto& folder : candidates) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    std::string path;
    for (const auto& folder : folders) {
        path += (path.empty() ? "" : ":") + folder;
    }
    ProcessEnvironment environment{{"PATH", path}};
    for (const char* name : {"TMPDIR", "LANG", "LC_ALL"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            environment[name] = value;
        }
    }
    return environment;
}

std::expected<void, FFmpegAudioToolError>
FFmpegAudioTool::runFFmpeg(const std::vector<std::string>& arguments, std::stop_token stopToken) const {
    auto executable = findFFmpeg();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    auto result = m_runner->run(*executable, arguments, std::nullopt, std::nullopt,
                                ffmpegEnvironment(*executable), kTimeoutSeconds, std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode == 0) {
        return {};
    }
    const std::string& diagnostic = result->stderr.empty() ? result->stdout : result->stderr;
    return std::unexpected(AudioCaptureError::recordingFailed(
        UserFacingDiagnostics::sanitizeExternalProcessOutput(diagnostic, kFallbackDiagnostic, 240)));
}

std::expected<void, FFmpegAudioToolError>
FFmpegAudioTool::normalizeAudio(const std::filesystem::path& input,
                                const std::optional<std::filesystem::path>& output,
                                std::stop_token stopToken) const {
    if (!output) {
        return {};
    }
    return runFFmpeg({"-y", "-i", input.string(), "-vn", "-ac", "1", "-ar", "16000", output->string()},
                     std::move(stopToken));
}

std::expected<void, FFmpegAudioToolError> FFmpegAudioTool::mixCapturedAudio(
    const std::optional<std::filesystem::path>& systemAudio,
    const std::optional<std::filesystem::path>& microphoneAudio, const std::filesystem::path& audio,
    const std::optional<std::filesystem::path>& normalized, std::stop_token stopToken) const {
    std::vector<std::string> inputs;
    for (const auto& source : {systemAudio, microphoneAudio}) {
        std::error_code error;
        if (source && std::filesystem::exists(*source, error)) {
            inputs.push_back(source->string());
        }
    }
    std::vector<std::string> arguments;
    if (inputs.empty()) {
        return std::unexpected(AudioCaptureError::recordingFailed(kNothingToMix));
    }
    if (inputs.size() == 1) {
        arguments = {"-y", "-i", inputs[0], "-vn", "-acodec", "aac", audio.string()};
    } else {
        arguments = {"-y",       "-i",   inputs[0], "-i",      inputs[1], "-filter_complex",
                     kMixFilter, "-map", "[a]",     "-acodec", "aac",     audio.string()};
    }
    if (auto mixed = runFFmpeg(arguments, stopToken); !mixed) {
        return mixed;
    }
    return normalizeAudio(audio, normalized, std::move(stopToken));
}

} // namespace vz
