// The memo harnesses in the model: harness and model choice, the tools' installs, and the memo at
// the end of a session's road, also when it is asked for again (retry, reprocessing).
#include "app/model/AppModel.h"

#include "app/model/AppLocalization.h"
#include "app/model/LibrarySearchText.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace vz {

namespace {

// The setup pages the readiness rows open, kept together here.
constexpr const char* kCodexSetupPage = "https://developers.openai.com/codex/cli";
// Each setup page is opened only through openURL, so these constants must pass its https-and-host
// check or the readiness button does nothing.
constexpr const char* kOpenCodeSetupPage = "https://opencode.ai/docs/";
constexpr const char* kFFmpegDownloadPage = "https://ffmpeg.org/download.html";

// Builds from pointer and length because a string_view need not end in a terminator; the bytes are
// read as UTF-8.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Trims with the same rule the library search uses, then converts to UTF-8 for the std::string
// side.
std::string trimmed(const QString& text) {
    return LibrarySearchText::trimmed(text).toStdString();
}

// Exact comparison, case included; an empty list gives false.
bool holdsSlug(const std::vector<CodexModelOption>& options, std::string_view slug) {
    return std::any_of(options.begin(), options.end(),
                       [&](const CodexModelOption& option) { return option.slug == slug; });
}

} // namespace

// ---- Background work ----

std::stop_source AppModel::startBackgroundWork(BackgroundWork work) {
    // A finished worker is joined, not stopped: its step may still wait in the event queue, and a
    // stop request would drop it.
    std::erase_if(m_memoWorkers, [](auto& worker) {
        // A worker still running stays in the list; its flag turns true only after it has posted
        // or skipped its main-thread step.
        if (!worker.second->load()) {
            return false;
        }
        // Dropping the jthread unjoined would make its destructor request stop first, which is
        // what the comment above avoids; the join returns at once because the flag is the worker's
        // last act.
        worker.first.join();
        return true;
    });
    // Shared between the worker and its list entry, so the main thread can tell that a worker has
    // finished without joining it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The model is held through a QPointer, which turns null when the model is destroyed, so a
    // step still waiting in the queue cannot reach a dead model.
    std::jthread worker(
        [self = QPointer<AppModel>(this), work = std::move(work), done](std::stop_token stop) {
            // The work runs on the worker thread and may return an empty step, meaning there is
            // nothing to do on the main thread.
            MainThreadStep step = work(stop);
            // No step is posted once stop was requested or the application object is gone, so
            // cancelled work never reaches the model.
            if (step && !stop.stop_requested() && QCoreApplication::instance() != nullptr) {
                // The guard is only read on the main thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, stop, step = std::move(step)] {
                        // Checked again on the main thread, because the model may be destroyed, or
                        // the task cancelled, while the step waits in the queue.
                        if (self && !stop.stop_requested()) {
                            step(*self);
                        }
                    },
                    Qt::QueuedConnection);
            }
            // Set after posting, so the sweep at the next call joins only workers that have
            // nothing left to do.
            done->store(true);
        });
    // Taken before the thread is moved into the list; callers keep it in a task slot so that
    // cancelTask can stop this work later.
    std::stop_source source = worker.get_stop_source();
    // The model owns every worker; finished ones are reaped only on the next call to this method.
    m_memoWorkers.emplace_back(std::move(worker), std::move(done));
    return source;
}

// Each provider comes from the dependencies when they supply one, or else falls back to the
// matching service call, so any one call can be replaced without touching its callers.
void AppModel::takeMemoHarnessProviders(AppModelDependencies& dependencies) {
    m_codexInstallProvider =
        dependencies.codexInstallProvider
            ? dependencies.codexInstallProvider
            : [](CodexMemoService& service, const std::vector<std::string>& extra, std::stop_token stop) {
                  // The provider takes (service, extra, stop), but the service method takes stop
                  // first and extra second.
                  return service.installCodexCLI(std::move(stop), extra);
              };
    m_openCodeInstallProvider =
        dependencies.openCodeInstallProvider
            ? dependencies.openCodeInstallProvider
            : [](OpenCodeMemoService& service, const std::vector<std::string>& extra, std::stop_token stop) {
                  return service.installOpenCodeCLI(std::move(stop), extra);
              };
    m_codexModelCatalogProvider =
        dependencies.codexModelCatalogProvider
            ? dependencies.codexModelCatalogProvider
            : [](CodexMemoService& service, std::stop_token stop) { return service.availableModels(stop); };
    m_openCodeModelCatalogProvider = dependencies.openCodeModelCatalogProvider
                                         ? dependencies.openCodeModelCatalogProvider
                                         : [](OpenCodeMemoService& service, std::stop_token stop) {
                                               return service.availableModels(stop);
                                           };
    // The default copies the two service pointers as they are at this moment, so both services
    // must already be set before this method runs.
    m_npmInstallPlanProvider =
        dependencies.npmInstallPlanProvider
            ? dependencies.npmInstallPlanProvider
            : [codex = m_codexMemoService, openCode = m_openCodeMemoService](MemoHarness harness,
                                                                             std::stop_token stop) {
                  // Any harness other than codex goes to the OpenCode service.
                  return harness == MemoHarness::codex ? codex->npmInstallPlan(std::move(stop))
                                                       : openCode->npmInstallPlan(std::move(stop));
              };
}

// ---- Harness and model choice ----

QString AppModel::selectedOpenCodeMemoModelName() const {
    // The stored ID is matched against the loaded options by exact slug, so the option's display
    // name is shown instead of its ID.
    const std::string selected = m_selectedOpenCodeMemoModelID.toStdString();
    const auto found = std::find_if(m_openCodeModelOptions.begin(), m_openCodeModelOptions.end(),
                                    [&](const CodexModelOption& option) { return option.slug == selected; });
    if (found != m_openCodeModelOptions.end()) {
        return toQString(found->displayName);
    }
    // With no match, the trimmed ID itself is shown: "foo" stays "foo", and only a blank ID such
    // as "  " falls back to the localized default name.
    const QString chosen = LibrarySearchText::trimmed(m_selectedOpenCodeMemoModelID);
    return chosen.isEmpty() ? openCodeDefaultModelName(m_appLanguage) : chosen;
}

// The guide shows for the selected harness when readiness offers an install, when an earlier
// not-ready result pinned it, or while an install runs or after one failed.
bool AppModel::shouldShowMemoHarnessInstallGuide() const {
    const bool codex = m_selectedMemoHarness == MemoHarness::codex;
    const RuntimeReadinessItem& row = codex ? runtimeReadiness().codex : runtimeReadiness().openCode;
    const RuntimeReadinessAction install =
        codex ? RuntimeReadinessAction::installCodexCLI : RuntimeReadinessAction::installOpenCodeCLI;
    // Both harnesses share CodexInstallState, so one set of Case values is compared for either.
    const CodexInstallState::Case state = (codex ? m_codexInstallState : m_openCodeInstallState).kind();
    return row.action == install ||
           (codex ? m_keepsCodexInstallGuideVisible : m_keepsOpenCodeInstallGuideVisible) ||
           state == CodexInstallState::Case::installing || state == CodexInstallState::Case::failed;
}

// Returns a copy of the readiness row of whichever harness is selected.
RuntimeReadinessItem AppModel::selectedMemoHarnessReadinessItem() const {
    return m_selectedMemoHarness == MemoHarness::codex ? runtimeReadiness().codex
                                                       : runtimeReadiness().openCode;
}

// The IfNeeded forms do nothing while a list is held or loading; the plain forms reload unless a
// load is already in flight.
void AppModel::refreshCodexModelCatalogIfNeeded() {
    loadModelCatalogIfNeeded(MemoHarness::codex, {});
}

void AppModel::refreshCodexModelCatalog() {
    loadModelCatalog(MemoHarness::codex, {});
}

void AppModel::refreshOpenCodeModelCatalogIfNeeded() {
    loadModelCatalogIfNeeded(MemoHarness::opencode, {});
}

void AppModel::refreshOpenCodeModelCatalog() {
    loadModelCatalog(MemoHarness::opencode, {});
}

// then runs at once, synchronously, when the list is already held or a load is running; in the
// loading case it does not wait for that load's result.
void AppModel::loadModelCatalogIfNeeded(MemoHarness harness, std::function<void()> then) {
    const bool codex = harness == MemoHarness::codex;
    const bool held = !(codex ? m_codexModelOptions : m_openCodeModelOptions).empty();
    const bool loading = codex ? m_isCodexModelCatalogLoading : m_isOpenCodeModelCatalogLoading;
    if (held || loading) {
        if (then) {
            then();
        }
        return;
    }
    // Only an empty, idle list starts a load here; then runs after it on the main thread.
    loadModelCatalog(harness, std::move(then));
}

void AppModel::loadModelCatalog(MemoHarness harness, std::function<void()> then) {
    const bool codex = harness == MemoHarness::codex;
    // Overlapping loads of one list collapse into the first.
    if (codex ? m_isCodexModelCatalogLoading : m_isOpenCodeModelCatalogLoading) {
        // A later caller's then runs right away, before the running load ends, so it still sees
        // the old list.
        if (then) {
            then();
        }
        return;
    }
    // The loading flag is set before the work starts; this is what lets the guard above collapse
    // later calls into this one.
    if (codex) {
        setIsCodexModelCatalogLoading(true);
        // The previous error is cleared up front, so a stale message is not shown during the new
        // attempt.
        setCodexModelCatalogErrorMessage(std::nullopt);
    } else {
        setIsOpenCodeModelCatalogLoading(true);
        setOpenCodeModelCatalogErrorMessage(std::nullopt);
    }
    // Services and providers are copied into the worker, so the worker touches no model member;
    // only the returned step does, and it does so on the main thread.
    startBackgroundWork([codex, codexService = m_codexMemoService,
                         codexProvider = m_codexModelCatalogProvider, openCodeService = m_openCodeMemoService,
                         openCodeProvider = m_openCodeModelCatalogProvider,
                         then = std::move(then)](std::stop_token stop) -> MainThreadStep {
        // Runs on the worker thread; loaded holds either the options or an error.
        auto loaded = codex ? codexProvider(*codexService, stop) : openCodeProvider(*openCodeService, stop);
        return [codex, loaded = std::move(loaded), then](AppModel& model) {
            // A failed load keeps the list and the choice it had.
            std::optional<QString> failure;
            if (!loaded) {
                // The error text is built in the language that is current when the step runs, not
                // when the load began.
                failure = userFacingError(loaded.error(), model.m_appLanguage);
            }
            if (codex) {
                if (loaded) {
                    // The options are set first, so validation checks the current choice against
                    // the new list.
                    model.setCodexModelOptions(*loaded);
                    model.validateSelectedCodexMemoModel();
                }
                model.setCodexModelCatalogErrorMessage(failure);
                // The loading flag is cleared only in this step, on success and failure alike.
                model.setIsCodexModelCatalogLoading(false);
            } else {
                if (loaded) {
                    model.setOpenCodeModelOptions(*loaded);
                    model.validateSelectedOpenCodeMemoModel();
                }
                model.setOpenCodeModelCatalogErrorMessage(failure);
                model.setIsOpenCodeModelCatalogLoading(false);
            }
            // then runs after the list and the error are updated, so it can read the new list.
            if (then) {
                then();
            }
        };
    });
}

// Keeps the choice when the list is empty or holds it exactly; otherwise it takes the default ID
// if the list offers it, else the first option. For example, choice x with options {a, default}
// gives default, and with {a, b} gives a.
void AppModel::validateSelectedCodexMemoModel() {
    const auto& options = m_codexModelOptions;
    if (options.empty() || holdsSlug(options, m_selectedCodexMemoModelID.toStdString())) {
        return;
    }
    const bool offersDefault = holdsSlug(options, CodexMemoService::defaultMemoModelID);
    setSelectedCodexMemoModelID(
        toQString(offersDefault ? std::string(CodexMemoService::defaultMemoModelID) : options.front().slug));
}

// The replacement is picked in this order: the preferred ID, then the first slug containing the
// fallback text, then the first option.
void AppModel::validateSelectedOpenCodeMemoModel() {
    const auto& options = m_openCodeModelOptions;
    if (options.empty() || holdsSlug(options, m_selectedOpenCodeMemoModelID.toStdString())) {
        return;
    }
    // Starting from the first option guarantees a replacement whenever the list is not empty.
    std::string replacement = options.front().slug;
    if (holdsSlug(options, kPreferredOpenCodeMemoModelID)) {
        replacement = std::string(kPreferredOpenCodeMemoModelID);
    } else {
        // Case matters: only a lower-case "gpt" counts.
        const auto gpt = std::find_if(options.begin(), options.end(), [](const CodexModelOption& option) {
            // find is a plain substring search, so the text may sit anywhere in the slug.
            return option.slug.find(kOpenCodeFallbackModelText) != std::string::npos;
        });
        if (gpt != options.end()) {
            replacement = gpt->slug;
        }
    }
    setSelectedOpenCodeMemoModelID(toQString(replacement));
}

// ---- Readiness actions and installs ----

void AppModel::performRuntimeReadinessAction(RuntimeReadinessAction action) {
    // Each case returns; a value not listed falls out of the switch and does nothing.
    switch (action) {
    case RuntimeReadinessAction::refresh:
        refreshRuntimeReadiness();
        return;
    case RuntimeReadinessAction::grantMicrophone:
        requestMicrophoneAccess(std::nullopt);
        return;
    case RuntimeReadinessAction::grantScreenRecording:
        requestScreenRecordingAccess(std::nullopt);
        return;
    case RuntimeReadinessAction::installCodexCLI:
        installCodexCLI();
        return;
    case RuntimeReadinessAction::installOpenCodeCLI:
        installOpenCodeCLI();
        return;
    // The three setup pages go through openURL and are subject to its check.
    case RuntimeReadinessAction::openCodexSetup:
        openURL(QString::fromLatin1(kCodexSetupPage));
        return;
    case RuntimeReadinessAction::openOpenCodeSetup:
        openURL(QString::fromLatin1(kOpenCodeSetupPage));
        return;
    case RuntimeReadinessAction::openFFmpegSetup:
        openURL(QString::fromLatin1(kFFmpegDownloadPage));
        return;
    }
}

// Rejects without a word: an invalid address, any scheme but https, or a URL with no host returns
// with nothing shown to the user.
void AppModel::openURL(const QString& address) {
    // Only web pages: a file or another scheme would run whatever the desktop binds to it.
    const QUrl url(address, QUrl::StrictMode);
    // StrictMode makes malformed input invalid instead of repairing it, so it fails isValid.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        return;
    }
    // The result of openUrl is ignored, so a desktop with no handler fails silently.
    QDesktopServices::openUrl(url);
}

// A running install blocks a new request; otherwise the confirmation opens and the command it will
// show is fetched in the background.
void AppModel::installCodexCLI() {
    if (m_codexInstallState.kind() == CodexInstallState::Case::installing) {
        return;
    }
    setIsCodexInstallConfirmationPresented(true);
    // The plan query first clears the previous command, so the confirmation shows none until the
    // new plan arrives.
    queryNpmInstallPlan(MemoHarness::codex);
}

void AppModel::installOpenCodeCLI() {
    if (m_openCodeInstallState.kind() == CodexInstallState::Case::installing) {
        return;
    }
    setIsOpenCodeInstallConfirmationPresented(true);
    queryNpmInstallPlan(MemoHarness::opencode);
}

// The harness is selected first, so the guide and the readiness row follow the harness being
// installed; any harness but opencode means codex.
void AppModel::installMemoHarness(MemoHarness harness) {
    setSelectedMemoHarness(harness);
    if (harness == MemoHarness::opencode) {
        installOpenCodeCLI();
    } else {
        installCodexCLI();
    }
}

// The confirmation is what starts the install; installCodexCLI only opens the confirmation.
void AppModel::confirmCodexInstall() {
    startInstall(MemoHarness::codex);
}

void AppModel::confirmOpenCodeInstall() {
    startInstall(MemoHarness::opencode);
}

// Empty while the plan is unknown or still being fetched; the plan builds its command around the
// package name passed in.
std::optional<QString> AppModel::memoHarnessInstallCommand(MemoHarness harness) const {
    const bool codex = harness == MemoHarness::codex;
    const std::optional<NpmInstallPlan>& plan = codex ? m_codexInstallPlan : m_openCodeInstallPlan;
    if (!plan) {
        return std::nullopt;
    }
    return toQString(plan->command(codex ? CodexMemoService::kNPMPackage : OpenCodeMemoService::kNPMPackage));
}

// Cancels a plan query still running for this harness, so only the newest answer lands.
void AppModel::queryNpmInstallPlan(MemoHarness harness) {
    const bool codex = harness == MemoHarness::codex;
    std::optional<std::stop_source>& task = codex ? m_codexInstallPlanTask : m_openCodeInstallPlanTask;
    cancelTask(task);
    (codex ? m_codexInstallPlan : m_openCodeInstallPlan).reset();
    // Emitted at once, so the interface drops the old command before the new one is known.
    emit memoHarnessInstallCommandChanged();
    // The stop source is kept in the task slot, so a later query can cancel this one.
    task = startBackgroundWork(
        [harness, provider = m_npmInstallPlanProvider](std::stop_token stop) -> MainThreadStep {
            // The plan is computed on the worker thread by the provider, which may be an injected
            // one.
            NpmInstallPlan plan = provider(harness, stop);
            return [harness, plan = std::move(plan)](AppModel& model) {
                const bool codex = harness == MemoHarness::codex;
                (codex ? model.m_codexInstallPlan : model.m_openCodeInstallPlan) = plan;
                (codex ? model.m_codexInstallPlanTask : model.m_openCodeInstallPlanTask).reset();
                emit model.memoHarnessInstallCommandChanged();
            };
        });
}

// Both confirm entry points come here; a confirm that arrives during an install is ignored.
void AppModel::startInstall(MemoHarness harness) {
    const bool codex = harness == MemoHarness::codex;
    if ((codex ? m_codexInstallState : m_openCodeInstallState).kind() ==
        CodexInstallState::Case::installing) {
        return;
    }
    std::optional<std::stop_source>& task = codex ? m_codexInstallTask : m_openCodeInstallTask;
    if (codex) {
        setIsCodexInstallConfirmationPresented(false);
        // An earlier install task is cancelled, and its step is then dropped because stop was
        // requested.
        cancelTask(task);
        // The state turns to installing before the work starts, so the guard above blocks repeated
        // confirms at once.
        setCodexInstallState(CodexInstallState::installing());
    } else {
        setIsOpenCodeInstallConfirmationPresented(false);
        cancelTask(task);
        setOpenCodeInstallState(CodexInstallState::installing());
    }
    // The command the confirmation showed; when it was still being asked for, the install asks.
    const std::optional<NpmInstallPlan> plan = codex ? m_codexInstallPlan : m_openCodeInstallPlan;
    // What the main thread makes of either tool's answer.
    const auto answer = [harness](auto installed, auto readyStatus, auto notReadyMessage) -> MainThreadStep {
        return [harness, installed = std::move(installed), readyStatus, notReadyMessage](AppModel& model) {
            // An error becomes an AppError; a result whose status is not ready gets its message
            // built in the language current when the step runs.
            if (!installed) {
                model.finishInstall(harness, AppError(installed.error()), std::nullopt);
            } else if (installed->status != readyStatus) {
                model.finishInstall(harness, std::nullopt, notReadyMessage(*installed, model.m_appLanguage));
            } else {
                model.finishInstall(harness, std::nullopt, std::nullopt);
            }
        };
    };
    // The copied plan is used when the confirmation had one; otherwise the worker asks for a plan
    // itself before installing.
    task = startBackgroundWork(
        [harness, codex, plan, answer, planProvider = m_npmInstallPlanProvider,
         codexService = m_codexMemoService, codexProvider = m_codexInstallProvider,
         openCodeService = m_openCodeMemoService,
         openCodeProvider = m_openCodeInstallProvider](std::stop_token stop) -> MainThreadStep {
            // The planProvider call blocks the worker and runs only when no plan had arrived by
            // the time of confirmation.
            const NpmInstallPlan used = plan ? *plan : planProvider(harness, stop);
            if (codex) {
                // The plan's extra arguments are handed to the install provider along with the
                // stop token.
                return answer(codexProvider(*codexService, used.extraArguments(), stop),
                              CodexReadiness::Status::ready, &AppModel::codexInstallNotReadyMessage);
            }
            return answer(openCodeProvider(*openCodeService, used.extraArguments(), stop),
                          OpenCodeReadiness::Status::ready, &AppModel::openCodeInstallNotReadyMessage);
        });
}

// Ends in one of three ways: an error gives a failed state with the install-failed text; a
// not-ready text gives a failed state and pins the guide; neither gives success, a readiness
// refresh and a list reload.
void AppModel::finishInstall(MemoHarness harness, const std::optional<AppError>& error,
                             const std::optional<QString>& notReadyText) {
    const bool codex = harness == MemoHarness::codex;
    const auto setState = [&](const CodexInstallState& state) {
        codex ? setCodexInstallState(state) : setOpenCodeInstallState(state);
    };
    if (error) {
        const QString text = codex ? codexInstallFailedMessage(*error, m_appLanguage)
                                   : openCodeInstallFailedMessage(*error, m_appLanguage);
        // The text is kept in the state and also raised as a banner.
        setState(CodexInstallState::failed(text.toStdString()));
        setBannerMessage(text);
        return;
    }
    if (notReadyText) {
        setState(CodexInstallState::failed(notReadyText->toStdString()));
        // Pinned, so shouldShowMemoHarnessInstallGuide keeps the guide up even if the state later
        // leaves failed or readiness stops offering an install.
        codex ? setKeepsCodexInstallGuideVisible(true) : setKeepsOpenCodeInstallGuideVisible(true);
        setBannerMessage(*notReadyText);
        return;
    }
    setState(CodexInstallState::succeeded());
    setBannerMessage(memoHarnessInstalledMessage(harness, m_appLanguage));
    // The forced loadModelCatalog skips the IfNeeded check, so a list held from before the install
    // is replaced unless a load is already running.
    refreshRuntimeReadiness();
    loadModelCatalog(harness, {});
}

// ---- Memo generation ----

void AppModel::memoModelIDForGeneration(MemoHarness harness, std::function<void(std::string)> then) {
    // then may run synchronously inside this call, when the list is held or loading, or later on
    // the main thread after a load.
    loadModelCatalogIfNeeded(harness, [this, harness, then = std::move(then)] {
        // For opencode, a blank choice is passed on as an empty string rather than replaced.
        if (harness == MemoHarness::opencode) {
            // An empty choice asks for the tool's own default model.
            if (!m_openCodeModelOptions.empty()) {
                // Validation runs only when a list exists; without one, the stored ID is used
                // unchecked.
                validateSelectedOpenCodeMemoModel();
            }
            then(trimmed(m_selectedOpenCodeMemoModelID));
            return;
        }
        // Without a list to check the choice against, the default model is the safe one.
        if (!m_codexModelOptions.empty()) {
            validateSelectedCodexMemoModel();
            std::string chosen = trimmed(m_selectedCodexMemoModelID);
            if (!chosen.empty()) {
                then(std::move(chosen));
                return;
            }
        }
        // Reached when the list is empty or the validated choice trims to nothing.
        then(std::string(CodexMemoService::defaultMemoModelID));
    });
}

// The model ID is chosen first, then generation runs on a worker, and then receives the result on
// the main thread.
void AppModel::generateMemo(const TranscriptDocument& transcript, MemoHarness harness,
                            std::function<void(MemoResult)> then) {
    memoModelIDForGeneration(
        harness, [this, transcript, harness, then = std::move(then)](std::string modelID) {
            // The harness argument picks the generator here, not the selection current at this
            // moment.
            const std::shared_ptr<MemoGenerating> generator =
                harness == MemoHarness::opencode ? m_openCodeMemoGenerator : m_memoGenerator;
            // The transcript was copied into the outer lambda and is copied into the worker, so
            // the caller's document need not outlive the generation.
            startBackgroundWork([generator, transcript, modelID = std::move(modelID),
                                 then](std::stop_token stop) -> MainThreadStep {
                MemoResult memo = generator->generateMemo(transcript, modelID, stop);
                // The step ignores the model it is given; then is a callback that holds its own
                // this.
                return [memo = std::move(memo), then](AppModel&) { then(memo); };
            });
        });
}

// The cache is updated for any session, but only the selected session's memo goes on screen at
// once; for any other session, refreshSelectedSidecars runs instead.
void AppModel::setCurrentMemo(const MemoArtifact& memo, const Uuid& sessionId) {
    m_memoCache.insert_or_assign(sessionId, memo);
    if (m_selectedSessionID == sessionId) {
        // Calls the optional overload, which sets the memo shown on screen.
        setCurrentMemo(std::optional<MemoArtifact>(memo));
    } else {
        refreshSelectedSidecars();
    }
}

// Returns the session unchanged when the suggested title is empty or only whitespace; otherwise it
// retitles the session and renames the final audio files after the new title.
RecordingSession AppModel::applyGeneratedMetadata(const MemoArtifact& memo, const RecordingSession& session) {
    const std::string title = LibrarySearchText::trimmed(memo.suggestedTitle);
    if (title.empty()) {
        return session;
    }
    RecordingSession titled = session;
    titled.title = title;
    // The rename works on the retitled copy, so on success the returned session carries both the
    // title and the new paths.
    auto renamed = m_fileStore->renameFinalAudioFiles(titled, title);
    if (renamed) {
        return std::move(*renamed);
    }
    // On failure the title is still applied; the audio paths stay as they were, except the
    // stranded one handled below.
    setBannerMessage(audioRenameFailedMessage(AppError(renamed.error()), m_appLanguage));
    // The store moves a renamed file back when the next one fails; should that fail too, the
    // session follows the file to where it was left, so it never names a missing file.
    if (const auto& stranded = renamed.error().failedRollback()) {
        titled.originalAudioPath = stranded->path().string();
    }
    return titled;
}

// Writes the failure state, the localized error and the status line into the caller's session,
// saves it, and raises the error as a banner.
void AppModel::reportRoadFailure(RecordingSession& session, ProcessingState state, const QString& line,
                                 const AppError& error) {
    const QString sentence = userFacingError(error, m_appLanguage);
    session.state = state;
    session.errorMessage = sentence.toStdString();
    session.statusMessage = line.toStdString();
    updateSession(session);
    setBannerMessage(sentence);
}

// Runs only the memo step for a session that already has a transcript, with the no-memo line on
// failure.
void AppModel::runMemoTail(const RecordingSession& session, const TranscriptDocument& transcript,
                           MemoHarness harness, BusyFinish finish) {
    memoTail(session, transcript, harness, statusNoMemo(m_appLanguage), std::move(finish));
}

// The session is taken by value and moved into the callback, where it is edited and saved as the
// road ends.
void AppModel::memoTail(RecordingSession session, const TranscriptDocument& transcript, MemoHarness harness,
                        QString failureLine, BusyFinish finish) {
    generateMemo(
        transcript, harness,
        [this, session = std::move(session), failureLine = std::move(failureLine),
         finish = std::move(finish)](MemoResult memo) mutable {
            // Each branch below calls finish exactly once, failure and success alike.
            if (!memo) {
                reportRoadFailure(session, ProcessingState::memoFailed, failureLine, AppError(memo.error()));
                finish(std::nullopt);
                return;
            }
            // A session deleted while the memo was being made is dropped, with nothing saved or
            // reported.
            if (m_deletedSessionIDs.contains(session.id)) {
                finish(std::nullopt);
                return;
            }
            // The memo is saved before it is shown, so what appears on screen has a file behind
            // it.
            auto saved = m_fileStore->saveMemo(*memo, session.id);
            if (!saved) {
                reportRoadFailure(session, ProcessingState::memoFailed, failureLine, AppError(saved.error()));
                finish(std::nullopt);
                return;
            }
            // memoPath is set before the title step, so the renamed session still points at its
            // memo.
            setCurrentMemo(*memo, session.id);
            session.memoPath = saved->string();
            session = applyGeneratedMetadata(*memo, session);
            // The session completes even when the audio rename failed; that failure only raised a
            // banner.
            session.state = ProcessingState::complete;
            session.statusMessage = statusMemoFinished(m_appLanguage).toStdString();
            updateSession(session);
            finish(std::nullopt);
        });
}

// Does nothing without a selected session that has an audio path; otherwise it runs the whole
// road: transcription, saving, then the memo tail.
void AppModel::processSelectedSession() {
    const std::optional<RecordingSession> selected = selectedSession();
    const std::optional<std::string> audio = selected ? selected->bestAudioPath() : std::nullopt;
    if (!audio) {
        return;
    }
    // The session is copied when the run starts, so later edits to the selected session are not
    // seen here.
    runBusy([this, session = *selected, audio = *audio](BusyFinish finish) mutable {
        session.state = ProcessingState::transcribing;
        session.statusMessage = statusSpeechRunning(m_appLanguage).toStdString();
        session.errorMessage.reset();
        // Saved before the work starts, so the list shows transcribing at once with any earlier
        // error cleared.
        updateSession(session);
        // One pass over the whole file, with its own speaker labels.
        startBackgroundWork([speech = m_speechProcessor, audio, session,
                             hint = languageHintCode(m_appLanguage),
                             finish](std::stop_token stop) mutable -> MainThreadStep {
            // Runs on the worker; the language hint was taken from the app language when the road
            // started.
            auto transcript = speech->transcribeAndDiarize(audio, session.id, hint, 0, stop);
            // Runs on the main thread and reaches the model through its argument, not through
            // this.
            return [transcript = std::move(transcript), session, finish](AppModel& model) mutable {
                if (!transcript) {
                    model.reportRoadFailure(session, ProcessingState::transcriptionFailed,
                                            statusNoTranscript(model.m_appLanguage),
                                            AppError(transcript.error()));
                    finish(std::nullopt);
                    return;
                }
                // A session deleted during transcription is dropped here, before any file is
                // written.
                if (model.m_deletedSessionIDs.contains(session.id)) {
                    finish(std::nullopt);
                    return;
                }
                auto saved = model.m_fileStore->saveTranscript(*transcript, session.id);
                if (!saved) {
                    model.reportRoadFailure(session, ProcessingState::transcriptionFailed,
                                            statusNoTranscript(model.m_appLanguage), AppError(saved.error()));
                    finish(std::nullopt);
                    return;
                }
                model.setCurrentTranscript(*transcript, session.id);
                session.transcriptPath = saved->string();
                session.state = ProcessingState::memoGenerating;
                // The harness is read when the transcript lands, so a selection changed during
                // transcription applies to the memo.
                const MemoHarness harness = model.m_selectedMemoHarness;
                session.statusMessage = statusGeneratingMemo(harness, model.m_appLanguage).toStdString();
                model.updateSession(session);
                // finish is handed on, and the memo tail calls it instead of this step.
                model.memoTail(session, *transcript, harness, statusNoMemo(model.m_appLanguage), finish);
            };
        });
    });
}

// A retry needs the transcript on screen to belong to the selected session; a mismatch, or either
// one missing, does nothing.
void AppModel::retryCodexMemo() {
    const std::optional<RecordingSession> selected = selectedSession();
    if (!m_currentTranscript || !selected || !(m_currentTranscript->sessionID == selected->id)) {
        return;
    }
    // The transcript on screen, as it is: the file is neither read again nor written.
    runBusy([this, session = *selected, transcript = *m_currentTranscript](BusyFinish finish) mutable {
        // The harness is read when the busy run starts.
        const MemoHarness harness = m_selectedMemoHarness;
        session.state = ProcessingState::memoGenerating;
        session.statusMessage = statusRetryingMemo(harness, m_appLanguage).toStdString();
        session.errorMessage.reset();
        updateSession(session);
        // The retry-failed line lets a failed retry read differently from a first failure.
        memoTail(session, transcript, harness, statusRetryFailed(m_appLanguage), finish);
    });
}

// Shows the transcript only when its session is still selected; for any other session,
// refreshSelectedSidecars runs instead.
void AppModel::setCurrentTranscript(const TranscriptDocument& transcript, const Uuid& sessionId) {
    if (m_selectedSessionID == sessionId) {
        setCurrentTranscript(std::optional<TranscriptDocument>{transcript});
    } else {
        refreshSelectedSidecars();
    }
}

} // namespace vz
