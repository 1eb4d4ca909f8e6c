/*
 * Runs an ffmpeg executable through a shared process runner, either to encode capture files into
 * one AAC file or to convert a file to 16 kHz mono. findFFmpeg picks the override, or else the
 * first executable among the fixed locations. runFFmpeg gives the output owner-only permissions
 * before the run and runs ffmpeg with a minimal environment and a time-out. If the run fails, it
 * removes an empty output that it made itself, and it turns a non-zero exit into a
 * recording-failed error carrying the process's sanitized output. mixCapturedAudio chains two
 * runs, the mix and then normalizeAudio on its result, and stops at the first failure.
 */
#include "media/ffmpeg/FFmpegAudioTool.h"

#include "core/text/UserFacingDiagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vz {

namespace {

// ffmpeg makes a new output with the default mode (0644 under the usual mask), but truncates an
// existing one in place and keeps its mode. So the output is made first, the owner's alone, and one
// left by an earlier run is narrowed the same way: the recordings are nobody else's to read. Gives
// whether the file was made here. Best effort: what cannot be done here, ffmpeg's own open reports.
bool makePrivateOutput(const std::filesystem::path& output) {
    // O_EXCL makes the open fail with EEXIST when the path already exists, which lets the branch
    // below tell a fresh file from a leftover one. O_CLOEXEC keeps the descriptor out of any child
    // that another thread launches before the close.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) {
        struct stat info {};
        // Only a regular file with some group or other bit set is narrowed. Masking with 0700
        // keeps the owner's bits and drops the rest, along with the file-type bits that st_mode
        // carries; for example, 0644 becomes 0600.
        if (::stat(output.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
            (void)::chmod(output.c_str(), info.st_mode & 0700);
        }
    }
    // Both an existing file and any other open failure give false, so the caller never deletes a
    // file this call did not create.
    return false;
}

// A failed run leaves no empty file of ours behind where ffmpeg never got to write.
void removeIfStillEmpty(const std::filesystem::path& output) {
    struct stat info {};
    // The file must be regular and of size zero, so a file that ffmpeg wrote anything into is kept
    // even when the run failed.
    if (::stat(output.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        ::unlink(output.c_str());
    }
}

} // namespace

FFmpegAudioTool::FFmpegAudioTool(std::shared_ptr<ProcessRunning> runner,
                                 std::optional<std::filesystem::path> executableOverride)
    : m_runner(std::move(runner)), m_executableOverride(std::move(executableOverride)) {}

std::optional<std::filesystem::path> FFmpegAudioTool::findExecutable() {
    // When ffmpeg is installed in several of these places, the array's order decides which one
    // wins.
    for (const char* location : kSearchLocations) {
        std::error_code error;
        // X_OK also passes for searchable directories, so is_directory rules them out. The
        // error_code overload keeps a stat failure from throwing, and such a path counts as not a
        // directory.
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
    // The executable's own folder comes first, so tools beside it are found before the system
    // ones. A bare file name has an empty parent_path, which the filter below drops.
    const std::string candidates[] = {executable.parent_path().string(),
                                      "/opt/homebrew/bin",
                                      "/usr/local/bin",
                                      "/usr/bin",
                                      "/bin",
                                      "/usr/sbin",
                                      "/sbin"};
    std::vector<std::string> folders;
    for (const auto& folder : candidates) {
        // A duplicate keeps only its first position; for example, "/usr/bin" from
        // "/usr/bin/ffmpeg" is not listed again later.
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    std::string path;
    for (const auto& folder : folders) {
        // Joins with ':' and no leading separator, e.g.
        // "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin".
        path += (path.empty() ? "" : ":") + folder;
    }
    ProcessEnvironment environment{{"PATH", path}};
    for (const char* name : {"TMPDIR", "LANG", "LC_ALL"}) {
        // Unset and empty variables are left out rather than passed as empty.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            environment[name] = value;
        }
    }
    return environment;
}

std::expected<void, FFmpegAudioToolError>
FFmpegAudioTool::runFFmpeg(const std::vector<std::string>& arguments, const std::filesystem::path& output,
                           std::stop_token stopToken) const {
    auto executable = findFFmpeg();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    // The output is prepared before the run so that ffmpeg's in-place truncation under -y keeps
    // the 0600 mode.
    const bool madeOutput = makePrivateOutput(output);
    auto result =
        m_runner->run(*executable, arguments,
                      {.environment = ffmpegEnvironment(*executable), .timeoutSeconds = kTimeoutSeconds},
                      std::move(stopToken));
    // Cleanup happens only for a file this call made; a pre-existing output is never removed.
    // Runner errors such as launch failure, time-out or stop count as failure here, as well as a
    // non-zero exit.
    if (madeOutput && (!result || result->exitCode != 0)) {
        removeIfStillEmpty(output);
    }
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode == 0) {
        return {};
    }
    // stderr is preferred and stdout is used only when stderr is empty. Either way the text passes
    // through sanitizeExternalProcessOutput, with kFallbackDiagnostic as the fallback.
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
    // -y overwrites without asking, -vn drops any video stream, and -ac 1 with -ar 16000 gives
    // mono at 16 kHz.
    return runFFmpeg({"-y", "-i", input.string(), "-vn", "-ac", "1", "-ar", "16000", output->string()},
                     *output, std::move(stopToken));
}

std::expected<void, FFmpegAudioToolError> FFmpegAudioTool::mixCapturedAudio(
    const std::optional<std::filesystem::path>& systemAudio,
    const std::optional<std::filesystem::path>& microphoneAudio, const std::filesystem::path& audio,
    const std::optional<std::filesystem::path>& normalized, std::stop_token stopToken) const {
    std::vector<std::string> inputs;
    // An absent optional, a missing file, or an error from exists all skip that source. The
    // surviving inputs keep the order system first, then microphone.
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
    // A single source is only re-encoded to AAC. Two sources go through kMixFilter, whose output
    // pad "[a]" is then mapped to the file.
    if (inputs.size() == 1) {
        arguments = {"-y", "-i", inputs[0], "-vn", "-acodec", "aac", audio.string()};
    } else {
        arguments = {"-y",       "-i",   inputs[0], "-i",      inputs[1], "-filter_complex",
                     kMixFilter, "-map", "[a]",     "-acodec", "aac",     audio.string()};
    }
    // stopToken is copied here rather than moved, because the normalization run still needs it.
    if (auto mixed = runFFmpeg(arguments, audio, stopToken); !mixed) {
        return mixed;
    }
    // When normalized is nullopt, this succeeds without a second run.
    return normalizeAudio(audio, normalized, std::move(stopToken));
}

} // namespace vz
