#pragma once

#include "core/base/FileSystemError.h"
#include "core/json/JsonDecodingError.h"
#include "core/json/JsonEncodingError.h"
#include "core/library/FileStoreError.h"
#include "core/library/FileStoreFailure.h"
#include "core/memo/MemoGenerationError.h"
#include "core/memo/MemoHarnessInstallError.h"
#include "core/memo/codex/CodexInstallError.h"
#include "core/memo/codex/CodexMemoError.h"
#include "core/memo/opencode/OpenCodeInstallError.h"
#include "core/memo/opencode/OpenCodeMemoError.h"
#include "core/process/ProcessRunnerError.h"
#include "media/capture/AudioCaptureError.h"
#include "media/ffmpeg/FFmpegAudioToolError.h"
#include "media/speech/SpeechProcessingError.h"
#include "media/speech/SpeechProcessingFailure.h"
#include "platform/speech/SpeechEngineError.h"

#include <string>
#include <variant>

namespace vz {

// Any error the application shows a person, as the one error it is: the wrappers the services
// return (memo, install, store and speech failures) are unwrapped to the error they carry, so
// the sentence is chosen by the error itself.
class AppError {
public:
    // An error of no more specific kind, described in one sentence.
    using Other = MemoGenerationError::Other;

    using Failure = std::variant<CodexMemoError, CodexInstallError, OpenCodeMemoError, OpenCodeInstallError,
                                 FileStoreError, ProcessRunnerError, AudioCaptureError, SpeechProcessingError,
                                 FileSystemError, JsonDecodingError, JsonEncodingError, SpeechEngineError,
                                 FFmpegAudioToolError, Other>;

    // Implicit on purpose: callers pass whatever error they received.
    AppError(CodexMemoError error) : m_failure(std::move(error)) {}
    AppError(CodexInstallError error) : m_failure(std::move(error)) {}
    AppError(OpenCodeMemoError error) : m_failure(std::move(error)) {}
    AppError(OpenCodeInstallError error) : m_failure(std::move(error)) {}
    AppError(FileStoreError error) : m_failure(std::move(error)) {}
    AppError(ProcessRunnerError error) : m_failure(std::move(error)) {}
    AppError(AudioCaptureError error) : m_failure(std::move(error)) {}
    AppError(SpeechProcessingError error) : m_failure(std::move(error)) {}
    AppError(FileSystemError error) : m_failure(std::move(error)) {}
    AppError(JsonDecodingError error) : m_failure(std::move(error)) {}
    AppError(JsonEncodingError error) : m_failure(std::move(error)) {}
    AppError(SpeechEngineError error) : m_failure(std::move(error)) {}
    AppError(FFmpegAudioToolError error) : m_failure(std::move(error)) {}
    AppError(Other error) : m_failure(std::move(error)) {}
    AppError(const MemoGenerationError& error);
    AppError(const MemoHarnessInstallError& error);
    AppError(const FileStoreFailure& error);
    AppError(const SpeechProcessingFailure& error);

    static AppError other(std::string description) { return Other{std::move(description)}; }

    const Failure& failure() const { return m_failure; }
    template <class T> const T* as() const { return std::get_if<T>(&m_failure); }

    // The English description of the error it holds.
    std::string description() const;

private:
    Failure m_failure;
};

} // namespace vz
