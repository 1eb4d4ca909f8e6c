#include "core/text/AppText.h"

#include <utility>

namespace vz {

namespace {

constexpr std::array<std::string_view, kAppTextCount> kNames{
    "aboutApp",
    "actionItems",
    "allowed",
    "allFilter",
    "alreadyRunningNotResponding",
    "alreadyRunningNotRespondingDetail",
    "appTitle",
    "audioNotAvailable",
    "audioSavedLocally",
    "audioWaveform",
    "cancel",
    "capture",
    "captureDiskFull",
    "captureFileWriteFailed",
    "captureSoundServerLost",
    "captureStreamEnded",
    "checkForUpdates",
    "close",
    "codexCLIMissing",
    "codexFooter",
    "codexInstalled",
    "codexReadinessTimedOut",
    "codexHarnessSettingsDescription",
    "complete",
    "decisions",
    "deleteRecording",
    "deleteRecordingQuestion",
    "details",
    "done",
    "duration",
    "ffmpegMissingDetail",
    "files",
    "generatingMemo",
    "grant",
    "hideLibrary",
    "hideMemo",
    "hidingFromTaskbarUnavailable",
    "hideDockIcon",
    "hideDockIconDescription",
    "idle",
    "input",
    "interruptedWhileRecording",
    "interruptedWhileTranscribing",
    "interruptedWhileWritingMemo",
    "interruptedWithoutAudio",
    "keepWaiting",
    "later",
    "libraryTitle",
    "libraryBusy",
    "libraryReady",
    "liveRecordingWaveform",
    "loadingModels",
    "localFooter",
    "memo",
    "memoComplete",
    "memoFailed",
    "memoHarnessLabel",
    "memoModel",
    "memoNotGenerated",
    "memoRetryFailed",
    "memoSavedLocally",
    "microphone",
    "microphoneAndSystemAudio",
    "microphoneInput",
    "microphoneInputLevel",
    "microphoneUnavailable",
    "needsAccess",
    "newRecording",
    "noFilterResults",
    "noMemoYet",
    "noMicrophoneInput",
    "noRecordingSelected",
    "noRecordings",
    "noSearchResults",
    "noSoundOutput",
    "noSoundSettingsProgram",
    "noTranscriptMatches",
    "notRequested",
    "notRespondingTitle",
    "notSelected",
    "ok",
    "onDeviceLibrary",
    "open",
    "openCodeDefaultModel",
    "openCodeInstalled",
    "openCodeReadinessTimedOut",
    "openApp",
    "openCodeCLIMissing",
    "openCodeHarnessSettingsDescription",
    "openCodeStatusUnchecked",
    "openDownloadPage",
    "pauseAudio",
    "permissionInstructionMicrophone",
    "permissionInstructionNoSoundServer",
    "permissionInstructionOutput",
    "permissions",
    "permissionsRequired",
    "playAudio",
    "process",
    "processingLocally",
    "questions",
    "quit",
    "readyToRecord",
    "recorded",
    "recording",
    "recordingCouldNotStart",
    "recordingFailed",
    "recordingInterrupted",
    "recordingNotSaved",
    "recordingSaved",
    "recordingStarted",
    "recordingStopping",
    "recordingSavedTranscriptionFailed",
    "refresh",
    "refreshInputs",
    "refreshModels",
    "refreshOpenCodeModels",
    "refreshPermissionsAndInputs",
    "restricted",
    "retryMemo",
    "revealLocalStorage",
    "runtimeReadiness",
    "runtimeReadinessDescription",
    "screenRecording",
    "searchRecordings",
    "searchTranscript",
    "selectedMicrophoneUnavailable",
    "selected",
    "selectRecordingDetails",
    "settings",
    "settingsMenuItem",
    "settingsWindowTitle",
    "settingsSubtitle",
    "showLibrary",
    "showMemo",
    "softwareUpdate",
    "soundOutputAvailable",
    "speechModelsNotCached",
    "status",
    "startRecording",
    "stopRecording",
    "storage",
    "summary",
    "systemAudio",
    "systemAudioUnavailable",
    "systemDefault",
    "startup",
    "startAtLogin",
    "startAtLoginDescription",
    "thisRecording",
    "today",
    "topics",
    "transcriptionFailed",
    "transcribing",
    "transcribingOnDevice",
    "transcript",
    "transcriptNotGenerated",
    "transcriptNotReady",
    "transcriptNotReadyMessage",
    "transcriptSavedLocally",
    "transcriptSavedMemoFailed",
    "unknownSpeaker",
    "updateFeedInsecureDownloadPage",
    "updateFeedUnreadable",
    "versionUnavailable",
    "waitingForSystemAudioAccess",
    "workingLocally",
};

} // namespace

const std::array<AppText, kAppTextCount>& allAppTexts() {
    static const auto all = [] {
        std::array<AppText, kAppTextCount> texts{};
        for (std::size_t i = 0; i < kAppTextCount; ++i) {
            texts[i] = static_cast<AppText>(i);
        }
        return texts;
    }();
    return all;
}

std::string_view rawValue(AppText text) {
    const auto index = std::to_underlying(text);
    return index >= 0 && static_cast<std::size_t>(index) < kAppTextCount
               ? kNames[static_cast<std::size_t>(index)]
               : std::string_view{};
}

std::optional<AppText> appTextFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kAppTextCount; ++i) {
        if (kNames[i] == raw) {
            return static_cast<AppText>(i);
        }
    }
    return std::nullopt;
}

} // namespace vz
