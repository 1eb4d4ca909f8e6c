#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vz {

// The interface sentences that carry a value. Each is a template whose values are named in
// braces ("Install {harness}"); every language's template names the same values.
enum class AppPhrase {
    installMemoHarnessTitle,
    memoHarnessInstallRunning,
    memoHarnessInstallConfirmationTitle,
    memoHarnessInstallConfirmationMessage,
    memoHarnessInstallFailed,
    memoHarnessInstalledNotReady,
    generatedByMemoHarness,
    generatingMemoWith,
    codexModelsEmpty,
    codexModelsError,
    openCodeModelsEmpty,
    openCodeModelsError,
    deleteRecordingMessage,
    noMemoMessage,
    memoFailedMessage,
    memoRetrying,
    segmentCountOne,
    segmentCountOther,
    speakerCountOne,
    speakerCountOther,
    captureChoiceMicrophone,
    captureChoiceSystemAudio,
    captureChoiceMicrophoneAndSystem,
    captureShortMicrophoneAndSystem,
    capturingMicrophone,
    defaultRecordingTitle,
    detailLine,
    codexUnavailable,
    codexUnavailableWithDetail,
    chunkFailure,
    chunksFailed,
    codexNotLoggedIn,
    codexExecutionFailed,
    codexInvalidJSON,
    codexModelCatalogUnavailable,
    codexNotFound,
    openCodeExecutionFailed,
    openCodeInvalidJSON,
    openCodeModelCatalogUnavailable,
    openCodeNotFound,
    npmInstallationFailed,
    npmNotFound,
    unsafeAudioFilename,
    audioFileOutsideSessionDirectory,
    audioRenameFailed,
    processLaunchFailed,
    processTimedOut,
    operationCancelled,
    audioRecordingFailed,
    audioAlreadyRecording,
    audioNotRecording,
    audioMissingDisplay,
    audioFfmpegMissing,
    audioPlaybackFailed,
    speechEmptyTranscript,
    speechModelDownloading,
    chunkedMissingFinalAudio,
    chunkedEmptyTranscript,
    storageFailed,
    libraryIndexSetAside,
    libraryIndexNotSetAside,
    readinessCheckingDetail,
    readinessCheckAgain,
    readinessOpenSetup,
    readinessInstall,
    readinessOpen,
    readinessCodexTitle,
    readinessOpenCodeTitle,
    readinessMicrophonePermissionTitle,
    readinessScreenRecordingPermissionTitle,
    readinessMicrophoneInputTitle,
    readinessScreenCaptureDisplayTitle,
    readinessFFmpegTitle,
    readinessSpeechModelsTitle,
    installGuideTitle,
    installGuideSubtitle,
    installGuideLearnMore,
    installGuideTryAgain,
    installGuideConfirm,
    codexHarnessDescription,
    openCodeHarnessDescription,
    permissionGuideSubtitle,
};

inline constexpr std::size_t kAppPhraseCount = 82;

// Every phrase, in declaration order.
const std::array<AppPhrase, kAppPhraseCount>& allAppPhrases();

// The case name ("installMemoHarnessTitle").
std::string_view rawValue(AppPhrase phrase);

} // namespace vz
