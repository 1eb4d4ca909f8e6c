#include "ui/setup/MemoHarnessInstallGuideView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassButton.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/setup/SetupShimmerBar.h"
#include "ui/setup/SetupViewParts.h"
#include "ui/theme/Theme.h"

#include <QVBoxLayout>

namespace vz {

namespace {

const CodexInstallState& installState(const AppModel& model, MemoHarness harness) {
    return harness == MemoHarness::opencode ? model.openCodeInstallState() : model.codexInstallState();
}

} // namespace

MemoHarnessInstallGuideView::MemoHarnessInstallGuideView(AppModel& model, QWidget* parent)
    : SetupGuideCard(QStringLiteral("terminal"), setupText(AppPhrase::installGuideTitle, model.appLanguage()),
                     setupText(AppPhrase::installGuideSubtitle, model.appLanguage()), parent),
      m_model(model) {
    const AppLanguage language = model.appLanguage();
    auto& presenter = MemoHarnessInstallConfirmationPresenter::of(model);
    presenter.attach(this, MemoHarnessInstallConfirmationPresenter::HostRole::installGuide);

    auto* learnMore = new GlassButton(setupText(AppPhrase::installGuideLearnMore, language),
                                      {AppTheme::accent, GlassButtonStyle::Prominence::secondary}, this);
    learnMore->setObjectName(QStringLiteral("learnMoreButton"));
    learnMore->setSymbol(QStringLiteral("arrow.up.forward.square"));
    // The Codex CLI's page, whichever harness is selected.
    connect(learnMore, &QAbstractButton::clicked, this,
            [this] { m_model.performRuntimeReadinessAction(RuntimeReadinessAction::openCodexSetup); });
    addHeaderButton(learnMore);

    const auto makeCard = [this, language](MemoHarness harness, const QString& name) {
        const bool installing = installState(m_model, harness).kind() == CodexInstallState::Case::installing;
        auto* card = new MemoHarnessInstallStatusCard(
            harness, statusDetail(m_model, harness), installButtonTitle(m_model, harness), installing,
            [this, harness] {
                MemoHarnessInstallConfirmationPresenter::of(m_model).noteRaisedFrom(this);
                m_model.installMemoHarness(harness);
            },
            language, this);
        card->setObjectName(name);
        contentLayout()->addWidget(card);
        return card;
    };
    m_codexCard = makeCard(MemoHarness::codex, QStringLiteral("codexCard"));
    m_openCodeCard = makeCard(MemoHarness::opencode, QStringLiteral("openCodeCard"));

    connect(&model, &AppModel::codexInstallStateChanged, this, &MemoHarnessInstallGuideView::followModel);
    connect(&model, &AppModel::openCodeInstallStateChanged, this, &MemoHarnessInstallGuideView::followModel);
    connect(&model, &AppModel::runtimeReadinessChanged, this, &MemoHarnessInstallGuideView::followModel);
    connect(&Theme::instance(), &Theme::changed, this, &MemoHarnessInstallGuideView::followShimmer);
    connect(this, &SetupGuideCard::appeared, this, &MemoHarnessInstallGuideView::followShimmer);
}

QString MemoHarnessInstallGuideView::statusDetail(const AppModel& model, MemoHarness harness) {
    const CodexInstallState& state = installState(model, harness);
    switch (state.kind()) {
    case CodexInstallState::Case::installing:
        return AppLocalization::memoHarnessInstallRunningMessage(harness, model.appLanguage());
    case CodexInstallState::Case::failed:
        return QString::fromStdString(state.failureMessage());
    case CodexInstallState::Case::idle:
    case CodexInstallState::Case::succeeded:
        break;
    }
    const RuntimeReadinessSnapshot& readiness = model.runtimeReadiness();
    return QString::fromStdString(harness == MemoHarness::opencode ? readiness.openCode.detail
                                                                   : readiness.codex.detail);
}

QString MemoHarnessInstallGuideView::installButtonTitle(const AppModel& model, MemoHarness harness) {
    if (installState(model, harness).kind() == CodexInstallState::Case::failed) {
        return setupText(AppPhrase::installGuideTryAgain, model.appLanguage());
    }
    return AppLocalization::installMemoHarnessTitle(harness, model.appLanguage());
}

MemoHarnessInstallStatusCard* MemoHarnessInstallGuideView::card(MemoHarness harness) const {
    return harness == MemoHarness::opencode ? m_openCodeCard : m_codexCard;
}

void MemoHarnessInstallGuideView::followModel() {
    for (MemoHarness harness : {MemoHarness::codex, MemoHarness::opencode}) {
        MemoHarnessInstallStatusCard* target = card(harness);
        target->setDetail(statusDetail(m_model, harness));
        target->setButtonTitle(installButtonTitle(m_model, harness));
        target->setInstalling(installState(m_model, harness).kind() == CodexInstallState::Case::installing);
    }
}

void MemoHarnessInstallGuideView::followShimmer() {
    shimmerBar()->setActive(hasAppeared() && !Theme::instance().reduceMotion());
}

} // namespace vz
