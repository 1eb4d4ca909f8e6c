#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vz {

// The interface sentences that carry a value. Each is a template whose values are named in
// braces ("Install {harness}"); every language's template names the same values.
enum class AppPhrase {
    allowPermission,
    installMemoHarnessTitle,
    memoHarnessInstallRunning,
    memoHarnessInstallConfirmationTitle,
    memoHarnessInstallConfirmationMessage,
    generatedByMemoHarness,
    installedVersion,
    codexModelsEmpty,
    codexModelsError,
    openCodeModelsEmpty,
    openCodeModelsError,
    openCodeNoCredentials,
    deleteRecordingMessage,
    noMemoMessage,
    memoFailedMessage,
    segmentCountOne,
    segmentCountOther,
    selectedInputDetail,
    speakerCountOne,
    speakerCountOther,
    speakerLabel,
    captureChoiceMicrophone,
    captureChoiceSystemAudio,
    captureChoiceMicrophoneAndSystem,
    captureShortMicrophoneAndSystem,
    detailLine,
    ffmpegReadyDetail,
    codexUnavailable,
    codexUnavailableWithDetail,
    chunkFailure,
    chunksFailed,
    codexNotLoggedIn,
    codexNotLoggedInDetail,
    codexReadyDetail,
    codexExecutionFailed,
    codexInvalidJSON,
    codexModelCatalogUnavailable,
    codexNotFound,
    openCodeExecutionFailed,
    openCodeInvalidJSON,
    openCodeModelCatalogUnavailable,
    openCodeNotFound,
    openCodeReadyDetail,
    npmInstallationFailed,
    npmNotFound,
    unsafeAudioFilename,
    updateAvailable,
    updateFeedUnreachable,
    upToDate,
    audioFileOutsideSessionDirectory,
    processLaunchFailed,
    processTimedOut,
    operationCancelled,
    audioRecordingFailed,
    audioAlreadyRecording,
    audioNotRecording,
    audioMissingDisplay,
    audioFfmpegMissing,
    speechEmptyTranscript,
    speechModelsCached,
    speechModelsSpeakerCached,
    speechModelsWhisperCached,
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

inline constexpr std::size_t kAppPhraseCount = 88;

// Every phrase, in declaration order.
const std::array<AppPhrase, kAppPhraseCount>& allAppPhrases();

// The case name ("installMemoHarnessTitle").
std::string_view rawValue(AppPhrase phrase);

} // namespace vz
