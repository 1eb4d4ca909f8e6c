#include "core/text/AppText.h"

#include <utility>

namespace vz {

namespace {

constexpr std::array<std::string_view, kAppTextCount> kNames{
    "actionItems",
    "allowed",
    "allFilter",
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
    "codexFooter",
    "codexInstalled",
    "codexReadinessTimedOut",
    "complete",
    "decisions",
    "deleteRecording",
    "deleteRecordingQuestion",
    "details",
    "duration",
    "files",
    "generatingMemo",
    "grant",
    "hideLibrary",
    "hideMemo",
    "hideDockIcon",
    "hideDockIconDescription",
    "idle",
    "input",
    "interruptedWhileRecording",
    "interruptedWhileTranscribing",
    "interruptedWhileWritingMemo",
    "interruptedWithoutAudio",
    "libraryTitle",
    "libraryBusy",
    "libraryReady",
    "liveRecordingWaveform",
    "localFooter",
    "memo",
    "memoComplete",
    "memoFailed",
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
    "noRecordingSelected",
    "noRecordings",
    "noSearchResults",
    "noSoundOutput",
    "noTranscriptMatches",
    "notRequested",
    "ok",
    "onDeviceLibrary",
    "open",
    "openCodeDefaultModel",
    "openCodeInstalled",
    "openCodeReadinessTimedOut",
    "pauseAudio",
    "permissions",
    "permissionsRequired",
    "playAudio",
    "process",
    "processingLocally",
    "questions",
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
    "refreshPermissionsAndInputs",
    "restricted",
    "retryMemo",
    "revealLocalStorage",
    "screenRecording",
    "searchRecordings",
    "searchTranscript",
    "selectedMicrophoneUnavailable",
    "selectRecordingDetails",
    "settings",
    "settingsWindowTitle",
    "settingsSubtitle",
    "showLibrary",
    "showMemo",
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
