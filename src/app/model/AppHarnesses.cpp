/*
 * Builds one model catalog and one installer for each memo harness, codex and opencode, from the
 * host's services and settings. Each catalog loader, install and plan step comes from the
 * dependencies when one is given and from the service otherwise. The harness choice is read from
 * settings at construction and written back on every set. Readiness actions go to the host, to an
 * install request or to a setup page. Settled readiness snapshots decide whether each install
 * keeps its guide shown.
 */
#include "app/model/AppHarnesses.h"

#include "app/base/AppLog.h"

#include <QDesktopServices>
#include <QSettings>
#include <QUrl>

namespace vz {

namespace {

// The setup pages the readiness rows open, kept together here.
constexpr const char* kCodexSetupPage = "https://developers.openai.com/codex/cli";
constexpr const char* kOpenCodeSetupPage = "https://opencode.ai/docs/";
constexpr const char* kFFmpegDownloadPage = "https://ffmpeg.org/download.html";

// What the main thread makes of either tool's install: a failure, a tool that is not ready yet
// (with its sentence), or a ready tool.
template <class Readiness, class Error>
HarnessInstall::Outcome installOutcome(const std::expected<Readiness, Error>& installed, MemoHarness harness,
                                       AppLanguage language) {
    // An install that returned an error reports it. A tool that installed but is not ready reports
    // the sentence for its detail. A ready tool yields an outcome with both fields at their
    // defaults.
    if (!installed) {
        return {.error = AppError(installed.error()), .notReadyText = std::nullopt};
    }
    if (installed->status != Readiness::Status::ready) {
        return {.error = std::nullopt,
                .notReadyText = HarnessInstall::notReadyMessage(harness, installed->detail, language)};
    }
    return {};
}

} // namespace

AppHarnesses::AppHarnesses(std::unique_ptr<HarnessHost> host, const HarnessDependencies& dependencies,
                           QObject* parent)
    : QObject(parent), m_host(std::move(host)) {
    // The language, settings and services are read from the host once and shared by every catalog
    // and install built below.
    const AppLanguage language = m_host->language();
    QSettings& settings = m_host->settings();
    const std::shared_ptr<CodexMemoService> codex = m_host->codexService();
    const std::shared_ptr<OpenCodeMemoService> openCode = m_host->openCodeService();

    // A provider given in the dependencies replaces the service call. Otherwise the model list
    // comes from the service itself.
    auto codexCatalog =
        dependencies.codexModelCatalogProvider
            ? dependencies.codexModelCatalogProvider
            : [](CodexMemoService& service, std::stop_token stop) { return service.availableModels(stop); };
    auto openCodeCatalog = dependencies.openCodeModelCatalogProvider
                               ? dependencies.openCodeModelCatalogProvider
                               : [](OpenCodeMemoService& service, std::stop_token stop) {
                                     return service.availableModels(stop);
                                 };
    // Each catalog loader holds its own shared pointer to the service. The catalog gets the
    // settings, the harness's own settings key and the service's default model ID.
    m_catalogs[index(MemoHarness::codex)] = std::make_unique<HarnessCatalog>(HarnessCatalog::Params{
        .harness = MemoHarness::codex,
        .loader = [codex, codexCatalog](std::stop_token stop) { return codexCatalog(*codex, stop); },
        .settings = &settings,
        .settingsKey = kCodexMemoModelKey,
        .defaultModelID = CodexMemoService::defaultMemoModelID,
        .language = language,
    });
    m_catalogs[index(MemoHarness::opencode)] = std::make_unique<HarnessCatalog>(HarnessCatalog::Params{
        .harness = MemoHarness::opencode,
        .loader = [openCode,
                   openCodeCatalog](std::stop_token stop) { return openCodeCatalog(*openCode, stop); },
        .settings = &settings,
        .settingsKey = kOpenCodeMemoModelKey,
        .defaultModelID = OpenCodeMemoService::defaultMemoModelID,
        .language = language,
    });

    // One plan provider serves both harnesses. planFor binds a harness to it, so each install asks
    // only for its own npm install plan.
    const HarnessDependencies::NpmInstallPlanProvider plans =
        dependencies.npmInstallPlanProvider ? dependencies.npmInstallPlanProvider
                                            : [codex, openCode](MemoHarness harness, std::stop_token stop) {
                                                  return harness == MemoHarness::codex
                                                             ? codex->npmInstallPlan(std::move(stop))
                                                             : openCode->npmInstallPlan(std::move(stop));
                                              };
    const auto planFor = [plans](MemoHarness harness) {
        return [plans, harness](std::stop_token stop) { return plans(harness, std::move(stop)); };
    };
    auto codexInstall =
        dependencies.codexInstallProvider
            ? dependencies.codexInstallProvider
            : [](CodexMemoService& service, const std::vector<std::string>& extra, std::stop_token stop) {
                  return service.installCodexCLI(std::move(stop), extra);
              };
    auto openCodeInstall =
        dependencies.openCodeInstallProvider
            ? dependencies.openCodeInstallProvider
            : [](OpenCodeMemoService& service, const std::vector<std::string>& extra, std::stop_token stop) {
                  return service.installOpenCodeCLI(std::move(stop), extra);
              };
    // Each install is given the host and the catalog of the same harness, so both catalogs must be
    // built before this point.
    m_installs[index(MemoHarness::codex)] = std::make_unique<HarnessInstall>(
        HarnessInstall::Params{
            .harness = MemoHarness::codex,
            .installer =
                [codex, codexInstall, language](const std::vector<std::string>& extra, std::stop_token stop) {
                    return installOutcome(codexInstall(*codex, extra, std::move(stop)), MemoHarness::codex,
                                          language);
                },
            .planProvider = planFor(MemoHarness::codex),
            .npmPackage = CodexMemoService::kNPMPackage,
        },
        *m_host, catalog(MemoHarness::codex));
    m_installs[index(MemoHarness::opencode)] = std::make_unique<HarnessInstall>(
        HarnessInstall::Params{
            .harness = MemoHarness::opencode,
            .installer =
                [openCode, openCodeInstall, language](const std::vector<std::string>& extra,
                                                      std::stop_token stop) {
                    return installOutcome(openCodeInstall(*openCode, extra, std::move(stop)),
                                          MemoHarness::opencode, language);
                },
            .planProvider = planFor(MemoHarness::opencode),
            .npmPackage = OpenCodeMemoService::kNPMPackage,
        },
        *m_host, catalog(MemoHarness::opencode));

    // Only a stored string equal to opencode selects OpenCode. A missing value, any other string
    // or a value of another type selects Codex.
    const QVariant stored = settings.value(QString::fromLatin1(kMemoHarnessKey));
    m_selectedHarness =
        stored.typeId() == QMetaType::QString && stored.toString() == QStringLiteral("opencode")
            ? MemoHarness::opencode
            : MemoHarness::codex;
}

AppHarnesses::~AppHarnesses() = default;

void AppHarnesses::setSelectedHarness(MemoHarness value) {
    // Listeners hear only a real change, but the raw value is written to settings on every call,
    // even when the harness is unchanged.
    const bool differs = m_selectedHarness != value;
    m_selectedHarness = value;
    if (differs) {
        emit selectedHarnessChanged();
    }
    const std::string_view raw = rawValue(m_selectedHarness);
    m_host->settings().setValue(QString::fromLatin1(kMemoHarnessKey),
                                QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
}

bool AppHarnesses::shouldShowInstallGuide() const {
    const bool codex = m_selectedHarness == MemoHarness::codex;
    const RuntimeReadinessSnapshot& readiness = m_host->runtimeReadiness();
    const RuntimeReadinessItem& row = codex ? readiness.codex : readiness.openCode;
    const RuntimeReadinessAction installAction =
        codex ? RuntimeReadinessAction::installCodexCLI : RuntimeReadinessAction::installOpenCodeCLI;
    const HarnessInstall& selected = install(m_selectedHarness);
    const CodexInstallState::Case state = selected.state().kind();
    // The guide shows while the readiness row offers this harness's install action or the install
    // asks to keep it visible. It also shows while an install is running or has failed.
    return row.action == installAction || selected.keepsGuideVisible() ||
           state == CodexInstallState::Case::installing || state == CodexInstallState::Case::failed;
}

// Returns a copy of the row, so it does not change when the host's snapshot later does.
RuntimeReadinessItem AppHarnesses::readinessItem(MemoHarness harness) const {
    const RuntimeReadinessSnapshot& readiness = m_host->runtimeReadiness();
    return harness == MemoHarness::codex ? readiness.codex : readiness.openCode;
}

void AppHarnesses::installHarness(MemoHarness harness) {
    // Selecting first stores the choice and notifies listeners before the install request starts.
    setSelectedHarness(harness);
    install(harness).request();
}

void AppHarnesses::performReadinessAction(RuntimeReadinessAction action) {
    // Each action ends in one host call, one install request or one setup page, and no case falls
    // through to another.
    switch (action) {
    case RuntimeReadinessAction::refresh:
        m_host->refreshRuntimeReadiness();
        return;
    case RuntimeReadinessAction::grantMicrophone:
        m_host->requestMicrophoneAccess();
        return;
    case RuntimeReadinessAction::grantScreenRecording:
        m_host->requestScreenRecordingAccess();
        return;
    case RuntimeReadinessAction::installCodexCLI:
        install(MemoHarness::codex).request();
        return;
    case RuntimeReadinessAction::installOpenCodeCLI:
        install(MemoHarness::opencode).request();
        return;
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

void AppHarnesses::followSettledReadiness(const RuntimeReadinessSnapshot& snapshot) {
    for (MemoHarness harness : kAllMemoHarnesses) {
        const bool codex = harness == MemoHarness::codex;
        const RuntimeReadinessItem& row = codex ? snapshot.codex : snapshot.openCode;
        const RuntimeReadinessAction installAction =
            codex ? RuntimeReadinessAction::installCodexCLI : RuntimeReadinessAction::installOpenCodeCLI;
        HarnessInstall& tool = install(harness);
        // A row that still asks for the install keeps the guide shown. Otherwise the guide is
        // hidden and the install returns to idle, unless an install is running, which is left
        // untouched.
        if (row.action == installAction) {
            tool.setKeepsGuideVisible(true);
        } else if (tool.state() != CodexInstallState::installing()) {
            tool.setKeepsGuideVisible(false);
            tool.setState(CodexInstallState::idle());
        }
    }
}

void AppHarnesses::openURL(const QString& address) {
    // Only web pages: a file or another scheme would run whatever the desktop binds to it.
    const QUrl url(address, QUrl::StrictMode);
    // The address is rejected when strict parsing fails, when the scheme is anything but https, or
    // when the host is empty. The refusal is logged and not shown.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        logFailure(memoLog(), "setup page not opened", "not an https address");
        return;
    }
    // openUrl returning false means nothing on the desktop opened the page. That is logged, and
    // nothing else is reported.
    if (!QDesktopServices::openUrl(url)) {
        logFailure(memoLog(), "setup page not opened", "no program on the desktop opened it");
    }
}

} // namespace vz
