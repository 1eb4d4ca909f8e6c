/*
 * Tracks what recording and note-taking need: the microphone list and the selected microphone, the
 * capture permissions with a polling guide, and a runtime readiness snapshot covering Codex,
 * OpenCode, display capture, the speech models and FFmpeg. Each dependency may be injected through
 * ReadinessDependencies; when one is missing, the constructor puts in a built-in check from this
 * file, except for the audio input provider. Sound-server changes, application activation and
 * explicit calls drive refreshAudioInputs, refreshPermissions and refreshRuntimeReadiness; inputs
 * are refreshed before permissions because the recording gate reads the input list. A runtime
 * refresh copies what it needs into ReadinessInputs on the main thread and runs four checks on
 * worker threads. It publishes a snapshot marked refreshing at once, maybe a partial one while
 * OpenCode is slow, and a final one that it also hands to the host.
 */
#include "app/model/AppReadiness.h"

#include "app/base/AppLog.h"
#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppSpeechModel.h"
#include "app/model/StoredText.h"
#include "app/readiness/RuntimeReadinessAction.h"
#include "core/base/WorkGuard.h"
#include "core/text/TextCatalog.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "platform/speech/SpeechModelStore.h"

#include <QGuiApplication>
#include <QPointer>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>

namespace vz {

namespace {

// Names in the order of the interface language, letter case ignored; names that compare equal
// keep the server's order.
void sortByName(std::vector<AudioInputDevice>& devices, AppLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(rawValue(language), status);
    // A failure in the locale lookup or in the collator creation returns with the devices left in
    // the order given.
    std::unique_ptr<icu::Collator> collator(U_SUCCESS(status) ? icu::Collator::createInstance(locale, status)
                                                              : nullptr);
    if (!collator || U_FAILURE(status)) {
        return;
    }
    // At this strength letter case is ignored but accents are not, and stable_sort keeps names
    // that tie in their input order.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const AudioInputDevice& a, const AudioInputDevice& b) {
                         UErrorCode compareStatus = U_ZERO_ERROR;
                         return collator->compareUTF8(a.name, b.name, compareStatus) == UCOL_LESS;
                     });
}

// A check that threw reads as unavailable, saying what it threw.
template <class Readiness> Readiness failedCheck(const std::exception_ptr& failure) {
    // Starts from a default-constructed result, so every field except status and detail keeps its
    // default; detail carries WorkGuard's description of what was thrown.
    Readiness readiness;
    readiness.status = Readiness::Status::unavailable;
    readiness.detail = WorkGuard::describe(failure);
    return readiness;
}

// Runs `check` on its own thread and waits for it at most `limit`, or until `stop` is requested.
// A check that loses is told to stop and awaited (its processes are ended), and `late` is the
// answer.
template <class Result>
Result checkWithin(std::chrono::milliseconds limit, std::stop_token stop,
                   std::function<Result(std::stop_token)> check, Result late) {
    // These locals live in this frame and the worker reaches them by reference; every path joins
    // the worker before the frame ends.
    std::mutex mutex;
    std::condition_variable_any answered;
    std::optional<Result> answer;
    std::stop_source child;
    // An outer stop is passed on to the child's token, so the check sees either kind of stop.
    const std::stop_callback forward(stop, [&child] { child.request_stop(); });
    std::jthread worker([&, token = child.get_token()] {
        // WorkGuard turns a throw into failedCheck's unavailable result, so the worker always
        // stores an answer.
        Result result = WorkGuard::run([&] { return check(token); }, failedCheck<Result>);
        {
            const std::lock_guard lock(mutex);
            answer = std::move(result);
        }
        answered.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        // Wakes when an answer arrives, when `limit` passes or when `stop` is requested; the
        // result is the predicate's value, so a stop with no answer yet yields false.
        inTime = answered.wait_for(lock, stop, limit, [&] { return answer.has_value(); });
    }
    if (!inTime) {
        // The loser is told to stop, and join below waits for it to return, so a check that
        // ignores its token still delays this return.
        child.request_stop();
    }
    worker.join();
    // Decided by inTime alone: an answer that arrives after the wait ended is dropped in favour of
    // `late`.
    return inTime ? std::move(*answer) : late;
}

// Matches a folder that is exactly the model name or ends in "-name" or "_name". Example with
// "small": "whisper-small" and "whisper_small" match, while "whispersmall" and "small-en" do not.
bool endsWithName(const std::string& folder, const std::string& modelName) {
    if (folder == modelName) {
        return true;
    }
    for (const char separator : {'-', '_'}) {
        const std::string suffix = separator + modelName;
        if (folder.size() >= suffix.size() &&
            folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// For each dependency, an injected function wins over the built-in default chosen here.
AppReadiness::AppReadiness(std::unique_ptr<Host> host, const ReadinessDependencies& dependencies,
                           std::function<DateTime()> clock, RepeatingTimerFactory timerFactory)
    : m_host(std::move(host)), m_clock(std::move(clock)), m_timerFactory(std::move(timerFactory)) {
    m_soundServerMonitor = dependencies.soundServerMonitor;
    m_permissionAssistant = dependencies.permissionAssistant;
    // The default reads this object's monitor through `this`, so it runs with the object alive.
    m_capturePermissionProvider = dependencies.capturePermissionProvider
                                      ? dependencies.capturePermissionProvider
                                      : [this] { return currentCapturePermissions(); };
    m_codexReadinessProvider =
        dependencies.codexReadinessProvider ? dependencies.codexReadinessProvider : codexReadinessWithTimeout;
    m_openCodeReadinessProvider =
        dependencies.openCodeReadinessProvider
            ? dependencies.openCodeReadinessProvider
            : [](OpenCodeMemoService& service, AppLanguage language, std::stop_token stop) {
                  return openCodeReadinessWithTimeout(service, language, std::move(stop));
              };
    m_speechModelReadinessProvider =
        dependencies.speechModelReadinessProvider ? dependencies.speechModelReadinessProvider : [] {
            return SpeechModelReadiness{AppSpeechModel::kWhisperModelName,
                                        isWhisperModelCached(AppSpeechModel::kWhisperModelName),
                                        isSpeakerModelCached()};
        };
    // The default captures the monitor pointer, not `this`, so a worker can call it through
    // ReadinessInputs without touching the model.
    m_screenCaptureDisplayAvailability =
        dependencies.screenCaptureDisplayAvailability
            ? dependencies.screenCaptureDisplayAvailability
            : [monitor = m_soundServerMonitor](const CapturePermissionState& permissions) {
                  return screenCaptureDisplayAvailable(monitor.get(), permissions);
              };
    m_ffmpegExecutableProvider = dependencies.ffmpegExecutableProvider ? dependencies.ffmpegExecutableProvider
                                                                       : FFmpegAudioTool::findExecutable;
    // None: the inputs come from the same look at the server that says whether they are known.
    m_audioInputProvider = dependencies.audioInputProvider;
}

AppReadiness::~AppReadiness() = default;

// ---- Properties ----

void AppReadiness::setAudioInputs(const std::vector<vz::AudioInputDevice>& value) {
    assign(m_audioInputs, value, &AppReadiness::audioInputsChanged);
}

// assign emits only on a change of value; the setters below that also write settings or adjust
// polling do so on every call.
void AppReadiness::setCapturePermissions(const vz::CapturePermissionState& value) {
    assign(m_capturePermissions, value, &AppReadiness::capturePermissionsChanged);
}

// Polling follows the guide on every call, even when the value is unchanged.
void AppReadiness::setShowPermissionGuide(bool value) {
    assign(m_showPermissionGuide, value, &AppReadiness::showPermissionGuideChanged);
    updatePermissionPolling();
}

void AppReadiness::setRuntimeReadiness(const vz::RuntimeReadinessSnapshot& value) {
    assign(m_runtimeReadiness, value, &AppReadiness::runtimeReadinessChanged);
}

void AppReadiness::setSelectedMicrophoneID(const QString& value) {
    assign(m_selectedMicrophoneID, value, &AppReadiness::selectedMicrophoneIDChanged);
    // The settings file gets the value on every call, changed or not.
    m_host->settings().setValue(QString::fromLatin1(kSelectedMicrophoneKey), m_selectedMicrophoneID);
}

void AppReadiness::setSelectedSourceMode(vz::SourceMode value) {
    assign(m_selectedSourceMode, value, &AppReadiness::selectedSourceModeChanged);
    m_host->settings().setValue(QString::fromLatin1(kSelectedSourceModeKey),
                                AppLocalization::fromUtf8(rawValue(m_selectedSourceMode)));
}

// The microphone ID is written straight to the member, so nothing is emitted or stored, and it
// falls back to System Default. The source mode goes through its setter, so it emits and writes
// back; stored text that is missing or not a known mode gives microphoneAndSystem.
void AppReadiness::restoreStoredChoices() {
    QSettings& settings = m_host->settings();
    m_selectedMicrophoneID = storedText(settings, kSelectedMicrophoneKey)
                                 .value_or(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    const std::optional<QString> storedMode = storedText(settings, kSelectedSourceModeKey);
    const std::optional<SourceMode> mode =
        storedMode ? sourceModeFromRawValue(storedMode->toStdString()) : std::nullopt;
    setSelectedSourceMode(mode.value_or(SourceMode::microphoneAndSystem));
}

// Polls while the guide shows. The timer is created lazily and started only when idle, so repeated
// calls keep the running interval. A tick that finds recording possible hides the guide, which
// reaches here again and ends the polling.
void AppReadiness::updatePermissionPolling() {
    if (m_showPermissionGuide) {
        if (!m_permissionRefreshTimer) {
            m_permissionRefreshTimer = m_timerFactory();
        }
        if (!m_permissionRefreshTimer->isActive()) {
            m_permissionRefreshTimer->start(kPermissionRefreshIntervalSeconds,
                                            [this] { refreshPermissions(); });
        }
    } else if (m_permissionRefreshTimer) {
        m_permissionRefreshTimer->stop();
        m_permissionRefreshTimer.reset();
    }
}

// ---- The sound server ----

CapturePermissionState AppReadiness::currentCapturePermissions() const {
    // With no monitor, the permissions are those of a default-constructed snapshot.
    return m_soundServerMonitor ? m_soundServerMonitor->snapshot().permissions
                                : SoundServerMonitoring::Snapshot().permissions;
}

std::vector<AudioInputDevice> AppReadiness::currentAudioInputs(AppLanguage language) const {
    return withSystemDefault(m_soundServerMonitor ? m_soundServerMonitor->snapshot().microphones
                                                  : std::vector<AudioInputDevice>(),
                             language);
}

// Takes the devices by value, so sorting never reorders the caller's list; the System Default
// entry always comes first.
std::vector<AudioInputDevice> AppReadiness::withSystemDefault(std::vector<AudioInputDevice> devices,
                                                              AppLanguage language) {
    sortByName(devices, language);
    std::vector<AudioInputDevice> inputs{{AudioInputDevice::kSystemDefaultID,
                                          std::string(TextCatalog::text(AppText::systemDefault, language)),
                                          true}};
    inputs.insert(inputs.end(), std::make_move_iterator(devices.begin()),
                  std::make_move_iterator(devices.end()));
    return inputs;
}

void AppReadiness::refreshAudioInputs() {
    // One read of the server decides both the list and whether it can be trusted. An injected
    // provider is asked after that read, so a list it gives is never older than the look that
    // vouches for it.
    const std::optional<SoundServerMonitoring::Snapshot> server =
        m_soundServerMonitor ? std::optional(m_soundServerMonitor->snapshot()) : std::nullopt;
    // An injected provider replaces the whole list, so the System Default entry appears only if
    // that provider supplies it.
    setAudioInputs(m_audioInputProvider
                       ? m_audioInputProvider(m_host->language())
                       : withSystemDefault(server ? server->microphones : std::vector<AudioInputDevice>(),
                                           m_host->language()));
    const std::string selected = m_selectedMicrophoneID.toStdString();
    if (std::any_of(m_audioInputs.begin(), m_audioInputs.end(),
                    [&](const AudioInputDevice& input) { return input.id == selected; })) {
        return;
    }
    // A recording keeps its input while it runs or stops: if that input went away, the
    // recording's own failure says so, and this banner would hide it.
    if (m_host->isCaptureRunning()) {
        return;
    }
    // Only a server that lists its inputs to us can say a microphone is gone. Before the
    // monitor's first look, with no server running or with access refused, the list is unknown
    // (not empty): a stored choice stays, and so does the settings file.
    if (server &&
        (!server->hasFirstLook || server->permissions.microphone != CapturePermissionValue::authorized)) {
        return;
    }
    // Falling back to System Default also writes it to the settings through the setter.
    setSelectedMicrophoneID(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    m_host->showBanner(
        QString::fromUtf8(TextCatalog::text(AppText::selectedMicrophoneUnavailable, m_host->language())));
}

void AppReadiness::refreshPermissions() {
    setCapturePermissions(m_capturePermissionProvider());
    if (canRecordWithCurrentSetup()) {
        setShowPermissionGuide(false);
        if (m_permissionAssistant) {
            m_permissionAssistant->dismiss();
        }
    }
}

// Asks the monitor to look now, then reads inputs before permissions, so the recording gate sees
// the new list.
void AppReadiness::refreshFromSoundServer() {
    if (m_soundServerMonitor) {
        m_soundServerMonitor->lookNow();
    }
    refreshAudioInputs();
    refreshPermissions();
}

// Modes that use the microphone need a listed device besides System Default; a list with only that
// entry fails.
bool AppReadiness::hasRequiredAudioInput(SourceMode mode) const {
    if (!includesMicrophone(mode)) {
        return true;
    }
    return std::any_of(m_audioInputs.begin(), m_audioInputs.end(),
                       [](const AudioInputDevice& input) { return !input.isSystemDefault; });
}

bool AppReadiness::canRecordWithCurrentSetup() const {
    const SourceMode mode = m_selectedSourceMode;
    return m_capturePermissions.canRecord(mode) && hasRequiredAudioInput(mode);
}

// Application activation reruns the full readiness refresh, and each sound-server change refreshes
// inputs and then permissions.
void AppReadiness::startPermissionActivationObserver() {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPointer<AppReadiness> self(this);
        m_appActivationObserver = connect(application, &QGuiApplication::applicationStateChanged, this,
                                          [self](Qt::ApplicationState state) {
                                              if (self && state == Qt::ApplicationActive) {
                                                  self->refreshRuntimeReadiness();
                                              }
                                          });
    }
    if (m_soundServerMonitor) {
        m_soundServerObserver = m_soundServerMonitor->connectChanged(this, [this] {
            refreshAudioInputs();
            refreshPermissions();
        });
    }
}

void AppReadiness::requestMicrophoneAccess(std::optional<QRect> sourceFrameInScreen) {
    if (m_permissionAssistant) {
        m_permissionAssistant->present(PermissionAssisting::Panel::microphone, sourceFrameInScreen);
    }
}

void AppReadiness::requestScreenRecordingAccess(std::optional<QRect> sourceFrameInScreen) {
    // Rereads readiness first, so the panel opens only if screen recording is still not
    // authorized.
    refreshRuntimeReadiness();
    if (m_capturePermissions.screenRecording != CapturePermissionValue::authorized && m_permissionAssistant) {
        m_permissionAssistant->present(PermissionAssisting::Panel::screenRecording, sourceFrameInScreen);
    }
}

// ---- The readiness list ----

// What a refresh read on the main thread; later changes to the model do not reach its checks.
struct AppReadiness::ReadinessInputs {
    // Held by shared_ptr, so the services stay alive for as long as the worker uses them.
    std::shared_ptr<CodexMemoService> codexService;
    std::shared_ptr<OpenCodeMemoService> openCodeService;
    ReadinessDependencies::CodexReadinessProvider codexProvider;
    ReadinessDependencies::OpenCodeReadinessProvider openCodeProvider;
    ReadinessDependencies::ScreenCaptureDisplayAvailability displayProvider;
    ReadinessDependencies::SpeechModelReadinessProvider speechProvider;
    std::function<DateTime()> clock;
    AppLanguage language;
    SourceMode sourceMode;
    CapturePermissionState permissions;
    std::vector<AudioInputDevice> audioInputs;
    // Starts as the System Default text; refreshRuntimeReadiness replaces it with the selected
    // device's name when that ID is listed.
    std::string microphoneName;
    // Found on the main thread before the worker starts; it is not among the threaded checks.
    std::optional<std::filesystem::path> ffmpegURL;
    // Every interim snapshot shows this time, until the final one stamps a new one.
    std::optional<DateTime> previousUpdate;

    // The fixed fields come from this struct; only the check results, the refreshing flag and the
    // time vary between snapshots.
    RuntimeReadinessSnapshot make(const std::optional<CodexReadiness>& codex,
                                  const std::optional<OpenCodeReadiness>& openCode,
                                  std::optional<bool> display,
                                  const std::optional<SpeechModelReadiness>& speech, bool isRefreshing,
                                  std::optional<DateTime> lastUpdated) const {
        return RuntimeReadinessSnapshot::make({.codex = codex,
                                               .openCode = openCode,
                                               .sourceMode = sourceMode,
                                               .permissions = permissions,
                                               .audioInputs = audioInputs,
                                               .selectedMicrophoneName = microphoneName,
                                               .screenCaptureDisplayAvailable = display,
                                               .ffmpegURL = ffmpegURL,
                                               .speechModels = speech,
                                               .isRefreshing = isRefreshing,
                                               .lastUpdated = lastUpdated,
                                               .language = language});
    }
};

void AppReadiness::refreshRuntimeReadiness() {
    // The previous refresh is told to stop; its token then keeps its results from being published.
    if (m_runtimeReadinessTask) {
        m_runtimeReadinessTask->request_stop();
    }
    // Inputs and permissions are brought up to date first, so the copy below holds them.
    refreshAudioInputs();
    refreshPermissions();

    ReadinessInputs inputs{
        .codexService = m_host->codexService(),
        .openCodeService = m_host->openCodeService(),
        .codexProvider = m_codexReadinessProvider,
        .openCodeProvider = m_openCodeReadinessProvider,
        .displayProvider = m_screenCaptureDisplayAvailability,
        .speechProvider = m_speechModelReadinessProvider,
        .clock = m_clock,
        .language = m_host->language(),
        .sourceMode = m_selectedSourceMode,
        .permissions = m_capturePermissions,
        .audioInputs = m_audioInputs,
        .microphoneName = std::string(TextCatalog::text(AppText::systemDefault, m_host->language())),
        .ffmpegURL = m_ffmpegExecutableProvider(),
        .previousUpdate = m_runtimeReadiness.lastUpdated,
    };
    const std::string selected = m_selectedMicrophoneID.toStdString();
    const auto chosen = std::find_if(m_audioInputs.begin(), m_audioInputs.end(),
                                     [&](const AudioInputDevice& input) { return input.id == selected; });
    if (chosen != m_audioInputs.end()) {
        inputs.microphoneName = chosen->name;
    }
    // Without screen-recording authorization the display row reads false at once; with it, the row
    // stays unknown until the check answers.
    const std::optional<bool> displayBeforeCheck =
        inputs.permissions.screenRecording == CapturePermissionValue::authorized ? std::nullopt
                                                                                 : std::optional<bool>(false);
    // The first snapshot: every check unknown, refreshing on, and the previous update time kept.
    setRuntimeReadiness(inputs.make(std::nullopt, std::nullopt, displayBeforeCheck, std::nullopt, true,
                                    inputs.previousUpdate));

    const QPointer<AppReadiness> self(this);
    // Should the refresh itself fail, the list settles with the rows it could not check unknown.
    auto failed = [unsettled =
                       inputs.make(std::nullopt, std::nullopt, displayBeforeCheck, std::nullopt, false,
                                   inputs.previousUpdate)](const std::string& cause) -> Workers::Step {
        logFailure(readinessLog(), "checking what the program needs", cause);
        return [unsettled](AppReadiness& readiness) { readiness.publishRuntimeReadiness(unsettled, true); };
    };
    // A superseded refresh publishes nothing; neither does one whose model is gone.
    m_runtimeReadinessTask = m_workers.start(
        self,
        [self, inputs = std::move(inputs)](std::stop_token stop) -> Workers::Step {
            // The OpenCode deadline counts from here, so time the other checks take counts against
            // it.
            const auto startedAt = std::chrono::steady_clock::now();
            // The four checks run at once, each on a thread of its own that ends before this one.
            struct {
                std::mutex mutex;
                std::condition_variable answered;
                std::optional<OpenCodeReadiness> result;
            } openCode;
            // OpenCode alone gets a mutex and a condition variable, so this thread can wait for it
            // with a deadline while the others are joined plainly.
            std::jthread openCodeCheck([&] {
                OpenCodeReadiness result = WorkGuard::run(
                    [&] { return inputs.openCodeProvider(*inputs.openCodeService, inputs.language, stop); },
                    failedCheck<OpenCodeReadiness>);
                {
                    const std::lock_guard lock(openCode.mutex);
                    openCode.result = std::move(result);
                }
                openCode.answered.notify_all();
            });
            CodexReadiness codexResult;
            std::optional<bool> displayResult;
            SpeechModelReadiness speechResult;
            {
                // A check that throws leaves its row unavailable (the display and the models unknown
                // and not on disk) and is logged.
                const auto unknown = [](const char* what) {
                    return [what](const std::exception_ptr& failure) {
                        logFailure(readinessLog(), what, WorkGuard::describe(failure));
                    };
                };
                // The three jthreads join at the end of this block, so their results are written
                // before they are read below.
                const std::jthread codexCheck([&] {
                    codexResult = WorkGuard::run(
                        [&] { return inputs.codexProvider(*inputs.codexService, inputs.language, stop); },
                        failedCheck<CodexReadiness>);
                });
                const std::jthread displayCheck([&] {
                    WorkGuard::run([&] { displayResult = inputs.displayProvider(inputs.permissions); },
                                   unknown("checking for a display"));
                });
                const std::jthread speechCheck([&] {
                    WorkGuard::run([&] { speechResult = inputs.speechProvider(); },
                                   unknown("checking for the speech models"));
                });
            }
            bool openCodeInTime = false;
            {
                std::unique_lock lock(openCode.mutex);
                // Uses kCodexReadinessLimit as OpenCode's deadline for the partial publish only;
                // OpenCode itself keeps running.
                openCodeInTime = openCode.answered.wait_until(lock, startedAt + kCodexReadinessLimit,
                                                              [&] { return openCode.result.has_value(); });
            }
            if (!openCodeInTime) {
                // OpenCode takes a while: show the rest now, its row still checking.
                postToMainThread(self, [stop, snapshot = inputs.make(
                                                  codexResult, std::nullopt, displayResult, speechResult,
                                                  true, inputs.previousUpdate)](AppReadiness& readiness) {
                    if (!stop.stop_requested()) {
                        readiness.publishRuntimeReadiness(snapshot, false);
                    }
                });
            }
            // Waits for OpenCode however long it takes; WorkGuard's fallback makes its result
            // always set, so the dereference below has a value.
            openCodeCheck.join();
            // The final snapshot is stamped with the clock read when all checks are done.
            return [snapshot = inputs.make(codexResult, *openCode.result, displayResult, speechResult, false,
                                           inputs.clock())](AppReadiness& readiness) {
                readiness.publishRuntimeReadiness(snapshot, true);
            };
        },
        std::move(failed));
}

// Every snapshot is shown; only a final one is also passed to the host as settled.
void AppReadiness::publishRuntimeReadiness(const RuntimeReadinessSnapshot& snapshot, bool final) {
    setRuntimeReadiness(snapshot);
    if (!final) {
        return;
    }
    m_host->readinessSettled(snapshot);
}

CodexReadiness AppReadiness::codexReadinessWithTimeout(CodexMemoService& service, AppLanguage language,
                                                       std::stop_token stop) {
    // The answer given if the check misses kCodexReadinessLimit or is stopped: unavailable, with a
    // timed-out sentence in `language`.
    CodexReadiness late;
    late.status = CodexReadiness::Status::unavailable;
    late.detail = std::string(TextCatalog::text(AppText::codexReadinessTimedOut, language));
    return checkWithin<CodexReadiness>(
        kCodexReadinessLimit, stop,
        [&service](std::stop_token token) { return service.checkReadiness(token); }, late);
}

// Like the Codex check, but the limit is a parameter; the default provider in the constructor
// passes none of its own.
OpenCodeReadiness AppReadiness::openCodeReadinessWithTimeout(OpenCodeMemoService& service,
                                                             AppLanguage language, std::stop_token stop,
                                                             std::chrono::milliseconds limit) {
    OpenCodeReadiness late;
    late.status = OpenCodeReadiness::Status::unavailable;
    late.detail = std::string(TextCatalog::text(AppText::openCodeReadinessTimedOut, language));
    return checkWithin<OpenCodeReadiness>(
        limit, stop, [&service](std::stop_token token) { return service.checkReadiness(token); }, late);
}

std::optional<bool> AppReadiness::screenCaptureDisplayAvailable(const SoundServerMonitoring* monitor,
                                                                const CapturePermissionState& permissions) {
    // Without authorization the answer is unknown; with it but no monitor, false; otherwise the
    // monitor decides within kDisplayProbeLimit.
    if (permissions.screenRecording != CapturePermissionValue::authorized) {
        return std::nullopt;
    }
    return monitor != nullptr && monitor->defaultOutputCapturable(kDisplayProbeLimit);
}

// Joins the documents folder, "huggingface/models" and the repository ID, which may hold slashes
// and so add further folder levels.
std::filesystem::path AppReadiness::huggingFaceModelRepoCache(std::string_view repositoryId) {
    return SpeechModelStore::documentsFolder() / "huggingface" / "models" /
           std::filesystem::path(repositoryId);
}

// Lists every folder under `folder` at any depth, skipping hidden entries and their contents. A
// missing folder gives an empty list without a log; a read error is logged and ends the walk with
// the folders found so far.
std::vector<std::filesystem::path> AppReadiness::directoryTree(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // A cache that cannot be read counts as missing.
    const auto unreadable = [&] {
        logFailure(readinessLog(), "The speech-model cache could not be read", error.message());
    };
    if (!std::filesystem::exists(folder, error)) {
        if (error) {
            unreadable();
        }
        return folders;
    }
    std::filesystem::recursive_directory_iterator entries(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    if (error) {
        unreadable();
        return folders;
    }
    // Increments through the error_code overload, so a failing step sets `error` instead of
    // throwing.
    for (auto entry = entries; entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (error) {
            unreadable();
            break;
        }
        const std::string name = entry->path().filename().string();
        if (name.starts_with('.')) {
            // Stops the walk from entering a hidden folder; for a hidden file it changes nothing.
            entry.disable_recursion_pending();
            continue;
        }
        std::error_code kindError;
        // is_directory follows symbolic links, so a link to a folder is listed, but the walk does
        // not enter it because follow_directory_symlink is not set.
        if (entry->is_directory(kindError) && !kindError) {
            folders.push_back(entry->path());
        }
    }
    return folders;
}

// True if any folder at any depth of the recogniser cache matches the name by endsWithName.
bool AppReadiness::isWhisperModelCached(const std::string& modelName) {
    for (const auto& folder :
         directoryTree(huggingFaceModelRepoCache(SpeechModelStore::kRecogniserRepository))) {
        if (endsWithName(folder.filename().string(), modelName)) {
            return true;
        }
    }
    return false;
}

bool AppReadiness::isSpeakerModelCached() {
    std::set<std::string> names;
    for (const auto& folder :
         directoryTree(huggingFaceModelRepoCache(SpeechModelStore::kDiarizerRepository))) {
        names.insert(folder.filename().string());
    }
    // All three folder names must appear somewhere in the diarizer cache tree, at any depth.
    return names.contains("speaker_segmenter") && names.contains("speaker_embedder") &&
           names.contains("speaker_clusterer");
}

} // namespace vz
