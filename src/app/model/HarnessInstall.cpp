#include "app/model/HarnessInstall.h"

#include "app/base/AppLog.h"

#include "app/model/AppLocalization.h"
#include "app/model/HarnessHost.h"
#include "app/model/HarnessCatalog.h"
#include "core/text/TextCatalog.h"
#include "core/text/UserFacingDiagnostics.h"

namespace vz {

HarnessInstall::HarnessInstall(Params params, HarnessHost& host, HarnessCatalog& catalog, QObject* parent)
    : QObject(parent), m_params(std::move(params)), m_host(host), m_catalog(catalog) {}

HarnessInstall::~HarnessInstall() = default;

void HarnessInstall::setState(const CodexInstallState& value) {
    assign(m_state, value, &HarnessInstall::stateChanged);
}

void HarnessInstall::setKeepsGuideVisible(bool value) {
    assign(m_keepsGuideVisible, value, &HarnessInstall::keepsGuideVisibleChanged);
}

void HarnessInstall::setIsConfirmationPresented(bool value) {
    assign(m_isConfirmationPresented, value, &HarnessInstall::isConfirmationPresentedChanged);
}

void HarnessInstall::request() {
    if (m_state.kind() == CodexInstallState::Case::installing) {
        return;
    }
    setIsConfirmationPresented(true);
    queryPlan();
}

std::optional<QString> HarnessInstall::installCommand() const {
    if (!m_plan) {
        return std::nullopt;
    }
    return AppLocalization::fromUtf8(m_plan->command(m_params.npmPackage));
}

void HarnessInstall::queryPlan() {
    cancelWorkerTask(m_planTask);
    m_plan.reset();
    emit installCommandChanged();
    m_planTask = m_workers.start(
        [provider = m_params.planProvider](std::stop_token stop) {
            NpmInstallPlan plan = provider(stop);
            return [plan = std::move(plan)](HarnessInstall& install) {
                install.m_plan = plan;
                install.m_planTask.reset();
                emit install.installCommandChanged();
            };
        },
        [](const std::string& cause) -> WorkerThreads<HarnessInstall>::Step {
            // The command shown stays the plain one; the install asks again.
            logFailure(memoLog(), "finding the install command", cause);
            return [](HarnessInstall& install) { install.m_planTask.reset(); };
        });
}

void HarnessInstall::confirm() {
    if (m_state.kind() == CodexInstallState::Case::installing) {
        return;
    }
    setIsConfirmationPresented(false);
    cancelWorkerTask(m_installTask);
    setState(CodexInstallState::installing());
    // The command the confirmation showed; when it was still being asked for, the install asks.
    m_installTask = m_workers.start(
        [plan = m_plan, planProvider = m_params.planProvider,
         installer = m_params.installer](std::stop_token stop) {
            const NpmInstallPlan used = plan ? *plan : planProvider(stop);
            Outcome outcome = installer(used.extraArguments(), stop);
            return [outcome = std::move(outcome)](HarnessInstall& install) { install.finish(outcome); };
        },
        [](const std::string& cause) -> WorkerThreads<HarnessInstall>::Step {
            return [cause](HarnessInstall& install) {
                install.finish(Outcome{AppError::other("The installation stopped: " + cause), std::nullopt});
            };
        });
}

void HarnessInstall::finish(const Outcome& outcome) {
    const AppLanguage language = m_host.language();
    if (outcome.error) {
        const QString text = failedMessage(m_params.harness, *outcome.error, language);
        setState(CodexInstallState::failed(text.toStdString()));
        m_host.showBanner(text);
        return;
    }
    if (outcome.notReadyText) {
        setState(CodexInstallState::failed(outcome.notReadyText->toStdString()));
        setKeepsGuideVisible(true);
        m_host.showBanner(*outcome.notReadyText);
        return;
    }
    setState(CodexInstallState::succeeded());
    m_host.showBanner(installedMessage(m_params.harness, language));
    m_host.refreshRuntimeReadiness();
    m_catalog.load();
}

QString HarnessInstall::installedMessage(MemoHarness harness, AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(
        harness == MemoHarness::opencode ? AppText::openCodeInstalled : AppText::codexInstalled, language));
}

QString HarnessInstall::notReadyMessage(MemoHarness harness, const std::string& detail,
                                        AppLanguage language) {
    const std::string_view fallback =
        harness == MemoHarness::opencode ? "OpenCode is still not ready." : "Codex is still not ready.";
    const std::string shown = UserFacingDiagnostics::sanitizeExternalProcessOutput(
        detail, fallback, UserFacingDiagnostics::kDisplayLimit);
    return AppLocalization::fromUtf8(TextCatalog::phrase(
        AppPhrase::memoHarnessInstalledNotReady, language,
        {{"harness", AppLocalization::harnessDisplayNameUtf8(harness)}, {"detail", shown}}));
}

QString HarnessInstall::failedMessage(MemoHarness harness, const AppError& error, AppLanguage language) {
    const std::string sentence = AppLocalization::localizedError(error, language).toStdString();
    return AppLocalization::fromUtf8(TextCatalog::phrase(
        AppPhrase::memoHarnessInstallFailed, language,
        {{"harness", AppLocalization::harnessDisplayNameUtf8(harness)}, {"error", sentence}}));
}

} // namespace vz
