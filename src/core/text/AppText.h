#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vz {

// The fixed interface texts. The raw value of each is its case name; the order is the catalog's.
enum class AppText {
    actionItems,
    allowed,
    allFilter,
    appTitle,
    audioNotAvailable,
    audioSavedLocally,
    audioWaveform,
    cancel,
    capture,
    codexFooter,
    complete,
    decisions,
    deleteRecording,
    deleteRecordingQuestion,
    details,
    duration,
    files,
    generatingMemo,
    grant,
    hideLibrary,
    hideMemo,
    hideDockIcon,
    hideDockIconDescription,
    idle,
    input,
    libraryTitle,
    libraryBusy,
    libraryReady,
    liveRecordingWaveform,
    localFooter,
    memo,
    memoFailed,
    memoNotGenerated,
    memoSavedLocally,
    microphone,
    microphoneAndSystemAudio,
    microphoneInput,
    microphoneInputLevel,
    needsAccess,
    newRecording,
    noFilterResults,
    noMemoYet,
    noRecordingSelected,
    noRecordings,
    noSearchResults,
    noTranscriptMatches,
    notRequested,
    ok,
    onDeviceLibrary,
    open,
    pauseAudio,
    permissions,
    permissionsRequired,
    playAudio,
    process,
    processingLocally,
    questions,
    readyToRecord,
    recorded,
    recording,
    recordingFailed,
    refresh,
    refreshInputs,
    refreshPermissionsAndInputs,
    restricted,
    retryMemo,
    revealLocalStorage,
    screenRecording,
    searchRecordings,
    searchTranscript,
    selectRecordingDetails,
    settings,
    settingsWindowTitle,
    settingsSubtitle,
    showLibrary,
    showMemo,
    status,
    startRecording,
    stopRecording,
    storage,
    summary,
    systemAudio,
    systemDefault,
    startup,
    startAtLogin,
    startAtLoginDescription,
    thisRecording,
    today,
    topics,
    transcriptionFailed,
    transcribing,
    transcript,
    transcriptNotGenerated,
    transcriptNotReady,
    transcriptNotReadyMessage,
    transcriptSavedLocally,
    workingLocally,
};

inline constexpr std::size_t kAppTextCount = 97;

// Every key, in declaration order.
const std::array<AppText, kAppTextCount>& allAppTexts();

// The case name ("appTitle").
std::string_view rawValue(AppText text);
// Exact match of a case name; anything else gives nothing.
std::optional<AppText> appTextFromRawValue(std::string_view raw);

} // namespace vz
