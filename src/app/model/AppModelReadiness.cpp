// The readiness list: a provisional list at once from what the main thread knows, then the slow
// checks (both agent tools, the sound output, the speech-model cache) on worker threads.
#include "app/model/AppModel.h"

#include "app/readiness/RuntimeReadinessRows.h"
#include "app/readiness/RuntimeReadinessTexts.h"
#include "core/text/TextCatalog.h"
#include "platform/speech/SpeechModelStore.h"

#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <system_error>

namespace vz {

namespace {

// Runs `check` on its own thread and waits for it at most `limit`, or until `stop` is requested.
// A check that loses is told to stop and awaited (its processes are ended), and `late` is the
// answer.
template <class Result>
Result checkWithin(std::chrono::milliseconds limit, std::stop_token stop,
                   std::function<Result(std::stop_token)> check, Result late) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any answered;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    std::stop_source child;
    const std::stop_callback forward(stop, [&child] { child.request_stop(); });
    auto answer =
        std::async(std::launch::async, [shared, check = std::move(check), token = child.get_token()] {
            Result result = check(token);
            {
                const std::lock_guard lock(shared->mutex);
                shared->done = true;
            }
            shared->answered.notify_all();
            return result;
        });
    bool inTime = false;
    {
        std::unique_lock lock(shared->mutex);
        inTime = shared->answered.wait_for(lock, stop, limit, [&] { return shared->done; });
    }
    if (inTime) {
        return answer.get();
    }
    child.request_stop();
    answer.wait();
    return late;
}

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

// What a refresh read on the main thread; later changes to the model do not reach its checks.
struct AppModel::ReadinessInputs {
    std::shared_ptr<CodexMemoService> codexService;
    std::shared_ptr<OpenCodeMemoService> openCodeService;
    AppModelDependencies::CodexReadinessProvider codexProvider;
    AppModelDependencies::OpenCodeReadinessProvider openCodeProvider;
    AppModelDependencies::ScreenCaptureDisplayAvailability displayProvider;
    AppModelDependencies::SpeechModelReadinessProvider speechProvider;
    AppModelDependencies::Clock clock;
    AppLanguage language;
    SourceMode sourceMode;
    CapturePermissionState permissions;
    std::vector<AudioInputDevice> audioInputs;
    std::string microphoneName;
    std::optional<std::filesystem::path> ffmpegURL;
    std::optional<DateTime> previousUpdate;

    RuntimeReadinessSnapshot make(const std::optional<CodexReadiness>& codex,
                                  const std::optional<OpenCodeReadiness>& openCode,
                                  std::optional<bool> display,
                                  const std::optional<SpeechModelReadiness>& speech, bool isRefreshing,
                                  std::optional<DateTime> lastUpdated) const {
        return RuntimeReadinessSnapshot::make(codex, openCode, sourceMode, permissions, audioInputs,
                                              microphoneName, display, ffmpegURL, speech, isRefreshing,
                                              lastUpdated, language);
    }
};

void AppModel::refreshRuntimeReadiness() {
    if (m_runtimeReadinessTask) {
        m_runtimeReadinessTask->request_stop();
    }
    std::erase_if(m_readinessWorkers, [](const auto& worker) { return worker.second->load(); });

    refreshAudioInputs();
    refreshPermissions();

    ReadinessInputs inputs{
        .codexService = m_codexMemoService,
        .openCodeService = m_openCodeMemoService,
        .codexProvider = m_codexReadinessProvider,
        .openCodeProvider = m_openCodeReadinessProvider,
        .displayProvider = m_screenCaptureDisplayAvailability,
        .speechProvider = m_speechModelReadinessProvider,
        .clock = m_clock,
        .language = m_appLanguage,
        .sourceMode = m_selectedSourceMode,
        .permissions = m_capturePermissions,
        .audioInputs = m_audioInputs,
        .microphoneName = std::string(TextCatalog::text(AppText::systemDefault, m_appLanguage)),
        .ffmpegURL = m_ffmpegExecutableProvider(),
        .previousUpdate = m_runtimeReadiness.lastUpdated,
    };
    const std::string selected = m_selectedMicrophoneID.toStdString();
    const auto chosen = std::find_if(m_audioInputs.begin(), m_audioInputs.end(),
                                     [&](const AudioInputDevice& input) { return input.id == selected; });
    if (chosen != m_audioInputs.end()) {
        inputs.microphoneName = chosen->name;
    }
    const std::optional<bool> displayBeforeCheck =
        inputs.permissions.screenRecording == CapturePermissionValue::authorized ? std::nullopt
                                                                                 : std::optional<bool>(false);
    setRuntimeReadiness(inputs.make(std::nullopt, std::nullopt, displayBeforeCheck, std::nullopt, true,
                                    inputs.previousUpdate));

    auto done = std::make_shared<std::atomic<bool>>(false);
    const QPointer<AppModel> self(this);
    std::jthread worker([self, inputs = std::move(inputs), done](std::stop_token stop) {
        const auto startedAt = std::chrono::steady_clock::now();
        const auto post = [&](RuntimeReadinessSnapshot snapshot, bool final) {
            // A superseded refresh publishes nothing; neither does one whose model is gone.
            QMetaObject::invokeMethod(
                self.data(),
                [self, stop, snapshot = std::move(snapshot), final] {
                    if (self && !stop.stop_requested()) {
                        self->publishRuntimeReadiness(snapshot, final);
                    }
                },
                Qt::QueuedConnection);
        };
        auto codex = std::async(std::launch::async, [&] {
            return inputs.codexProvider(*inputs.codexService, inputs.language, stop);
        });
        auto openCode = std::async(std::launch::async, [&] {
            return inputs.openCodeProvider(*inputs.openCodeService, inputs.language, stop);
        });
        auto display =
            std::async(std::launch::async, [&] { return inputs.displayProvider(inputs.permissions); });
        auto speech = std::async(std::launch::async, [&] { return inputs.speechProvider(); });
        const CodexReadiness codexResult = codex.get();
        const std::optional<bool> displayResult = display.get();
        const SpeechModelReadiness speechResult = speech.get();
        if (openCode.wait_until(startedAt + kCodexReadinessLimit) != std::future_status::ready) {
            // OpenCode takes a while: show the rest now, its row still checking.
            post(inputs.make(codexResult, std::nullopt, displayResult, speechResult, true,
                             inputs.previousUpdate),
                 false);
        }
        const OpenCodeReadiness openCodeResult = openCode.get();
        post(inputs.make(codexResult, openCodeResult, displayResult, speechResult, false, inputs.clock()),
             true);
        done->store(true);
    });
    m_runtimeReadinessTask = worker.get_stop_source();
    m_readinessWorkers.emplace_back(std::move(worker), std::move(done));
}

void AppModel::publishRuntimeReadiness(const RuntimeReadinessSnapshot& snapshot, bool final) {
    setRuntimeReadiness(snapshot);
    if (!final) {
        return;
    }
    // The install guides stay while a tool is missing; a found tool clears an old install result,
    // unless an install is running right now.
    if (snapshot.codex.action == RuntimeReadinessAction::installCodexCLI) {
        setKeepsCodexInstallGuideVisible(true);
    } else if (codexInstallState() != CodexInstallState::installing()) {
        setKeepsCodexInstallGuideVisible(false);
        setCodexInstallState(CodexInstallState::idle());
    }
    if (snapshot.openCode.action == RuntimeReadinessAction::installOpenCodeCLI) {
        setKeepsOpenCodeInstallGuideVisible(true);
    } else if (openCodeInstallState() != CodexInstallState::installing()) {
        setKeepsOpenCodeInstallGuideVisible(false);
        setOpenCodeInstallState(CodexInstallState::idle());
    }
}

CodexReadiness AppModel::codexReadinessWithTimeout(CodexMemoService& service, AppLanguage language,
                                                   std::stop_token stop) {
    CodexReadiness late;
    late.status = CodexReadiness::Status::unavailable;
    late.detail = RuntimeReadinessTexts::inLanguage(
        language, "Codex status check timed out. Try checking again.",
        "A verificação do Codex demorou demais. Tente verificar novamente.",
        "La comprobación de Codex tardó demasiado. Intenta comprobar de nuevo.");
    return checkWithin<CodexReadiness>(
        kCodexReadinessLimit, stop,
        [&service](std::stop_token token) { return service.checkReadiness(token); }, late);
}

OpenCodeReadiness AppModel::openCodeReadinessWithTimeout(OpenCodeMemoService& service, AppLanguage language,
                                                         std::stop_token stop,
                                                         std::chrono::milliseconds limit) {
    OpenCodeReadiness late;
    late.status = OpenCodeReadiness::Status::unavailable;
    late.detail = RuntimeReadinessTexts::inLanguage(
        language, "OpenCode status check timed out. Try checking again.",
        "A verificação do OpenCode demorou demais. Tente verificar novamente.",
        "La comprobación de OpenCode tardó demasiado. Intenta comprobar de nuevo.");
    return checkWithin<OpenCodeReadiness>(
        limit, stop, [&service](std::stop_token token) { return service.checkReadiness(token); }, late);
}

std::optional<bool> AppModel::screenCaptureDisplayAvailable(const SoundServerMonitoring* monitor,
                                                            const CapturePermissionState& permissions) {
    if (permissions.screenRecording != CapturePermissionValue::authorized) {
        return std::nullopt;
    }
    return monitor != nullptr && monitor->defaultOutputCapturable(kDisplayProbeLimit);
}

std::filesystem::path AppModel::huggingFaceModelRepoCache(std::string_view repositoryId) {
    return SpeechModelStore::documentsFolder() / "huggingface" / "models" /
           std::filesystem::path(repositoryId);
}

std::vector<std::filesystem::path> AppModel::directoryTree(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        return folders;
    }
    std::filesystem::recursive_directory_iterator entries(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    if (error) {
        return folders;
    }
    for (auto entry = entries; entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (error) {
            break;
        }
        const std::string name = entry->path().filename().string();
        if (name.starts_with('.')) {
            entry.disable_recursion_pending();
            continue;
        }
        std::error_code kindError;
        if (entry->is_directory(kindError) && !kindError) {
            folders.push_back(entry->path());
        }
    }
    return folders;
}

bool AppModel::isWhisperModelCached(const std::string& modelName) {
    for (const auto& folder :
         directoryTree(huggingFaceModelRepoCache(SpeechModelStore::kRecogniserRepository))) {
        if (endsWithName(folder.filename().string(), modelName)) {
            return true;
        }
    }
    return false;
}

bool AppModel::isSpeakerModelCached() {
    std::set<std::string> names;
    for (const auto& folder :
         directoryTree(huggingFaceModelRepoCache(SpeechModelStore::kDiarizerRepository))) {
        names.insert(folder.filename().string());
    }
    return names.contains("speaker_segmenter") && names.contains("speaker_embedder") &&
           names.contains("speaker_clusterer");
}

} // namespace vz
