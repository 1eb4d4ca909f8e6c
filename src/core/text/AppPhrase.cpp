#include "core/text/AppPhrase.h"

#include <utility>

namespace vz {

namespace {

constexpr std::array<std::string_view, kAppPhraseCount> kNames{
    "allowPermission",
    "installMemoHarnessTitle",
    "memoHarnessInstallRunning",
    "memoHarnessInstallConfirmationTitle",
    "memoHarnessInstallConfirmationMessage",
    "memoHarnessInstallFailed",
    "memoHarnessInstalledNotReady",
    "generatedByMemoHarness",
    "generatingMemoWith",
    "installedVersion",
    "codexModelsEmpty",
    "codexModelsError",
    "openCodeModelsEmpty",
    "openCodeModelsError",
    "openCodeNoCredentials",
    "deleteRecordingMessage",
    "noMemoMessage",
    "memoFailedMessage",
    "memoRetrying",
    "segmentCountOne",
    "segmentCountOther",
    "selectedInputDetail",
    "speakerCountOne",
    "speakerCountOther",
    "speakerLabel",
    "captureChoiceMicrophone",
    "captureChoiceSystemAudio",
    "captureChoiceMicrophoneAndSystem",
    "captureShortMicrophoneAndSystem",
    "capturingMicrophone",
    "defaultRecordingTitle",
    "detailLine",
    "ffmpegReadyDetail",
    "codexUnavailable",
    "codexUnavailableWithDetail",
    "chunkFailure",
    "chunksFailed",
    "codexNotLoggedIn",
    "codexNotLoggedInDetail",
    "codexReadyDetail",
    "codexExecutionFailed",
    "codexInvalidJSON",
    "codexModelCatalogUnavailable",
    "codexNotFound",
    "openCodeExecutionFailed",
    "openCodeInvalidJSON",
    "openCodeModelCatalogUnavailable",
    "openCodeNotFound",
    "openCodeReadyDetail",
    "npmInstallationFailed",
    "npmNotFound",
    "unsafeAudioFilename",
    "updateAvailable",
    "updateFeedUnreachable",
    "upToDate",
    "audioFileOutsideSessionDirectory",
    "audioRenameFailed",
    "processLaunchFailed",
    "processTimedOut",
    "operationCancelled",
    "audioRecordingFailed",
    "audioAlreadyRecording",
    "audioNotRecording",
    "audioMissingDisplay",
    "audioFfmpegMissing",
    "audioPlaybackFailed",
    "speechEmptyTranscript",
    "speechModelDownloading",
    "speechModelsCached",
    "speechModelsSpeakerCached",
    "speechModelsWhisperCached",
    "chunkedMissingFinalAudio",
    "chunkedEmptyTranscript",
    "storageFailed",
    "libraryIndexSetAside",
    "libraryIndexNotSetAside",
    "recordingDeletionFailed",
    "storageFolderUnopened",
    "readinessCheckingDetail",
    "readinessCheckAgain",
    "readinessOpenSetup",
    "readinessInstall",
    "readinessOpen",
    "readinessCodexTitle",
    "readinessOpenCodeTitle",
    "readinessMicrophonePermissionTitle",
    "readinessScreenRecordingPermissionTitle",
    "readinessMicrophoneInputTitle",
    "readinessScreenCaptureDisplayTitle",
    "readinessFFmpegTitle",
    "readinessSpeechModelsTitle",
    "installGuideTitle",
    "installGuideSubtitle",
    "installGuideLearnMore",
    "installGuideTryAgain",
    "installGuideConfirm",
    "codexHarnessDescription",
    "openCodeHarnessDescription",
    "permissionGuideSubtitle",
    "playbackPosition",
};

} // namespace

const std::array<AppPhrase, kAppPhraseCount>& allAppPhrases() {
    static const auto all = [] {
        std::array<AppPhrase, kAppPhraseCount> phrases{};
        for (std::size_t i = 0; i < kAppPhraseCount; ++i) {
            phrases[i] = static_cast<AppPhrase>(i);
        }
        return phrases;
    }();
    return all;
}

std::string_view rawValue(AppPhrase phrase) {
    const auto index = static_cast<std::size_t>(std::to_underlying(phrase));
    return index < kAppPhraseCount ? kNames[index] : std::string_view{};
}

} // namespace vz
