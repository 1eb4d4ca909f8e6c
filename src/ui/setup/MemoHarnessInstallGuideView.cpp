#include "ui/setup/MemoHarnessInstallGuideView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppHarnesses.h"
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

const CodexInstallState& installState(const AppHarnesses& harnesses, MemoHarness harness) {
    return harnesses.install(harness).state();
}

} // namespace

MemoHarnessInstallGuideView::MemoHarnessInstallGuideView(AppHarnesses& harnesses, QWidget* parent)
    : SetupGuideCard(QStringLiteral("terminal"),
                     setupText(AppPhrase::installGuideTitle, harnesses.language()),
                     setupText(AppPhrase::installGuideSubtitle, harnesses.language()), parent),
      m_harnesses(harnesses) {
    const AppLanguage language = harnesses.language();
    auto& presenter = MemoHarnessInstallConfirmationPresenter::of(harnesses);
    presenter.attach(this, MemoHarnessInstallConfirmationPresenter::HostRole::installGuide);

    auto* learnMore = new GlassButton(setupText(AppPhrase::installGuideLearnMore, language),
                                      {AppTheme::accent, GlassButtonStyle::Prominence::secondary}, this);
    learnMore->setObjectName(QStringLiteral("learnMoreButton"));
    learnMore->setSymbol(QStringLiteral("arrow.up.forward.square"));
    // The Codex CLI's page, whichever harness is selected.
    connect(learnMore, &QAbstractButton::clicked, this,
            [this] { m_harnesses.performReadinessAction(RuntimeReadinessAction::openCodexSetup); });
    addHeaderButton(learnMore);

    const auto makeCard = [this, language](MemoHarness harness, const QString& name) {
        const bool installing =
            installState(m_harnesses, harness).kind() == CodexInstallState::Case::installing;
        auto* card = new MemoHarnessInstallStatusCard(
            harness, statusDetail(m_harnesses, harness), installButtonTitle(m_harnesses, harness), installing,
            [this, harness] {
                MemoHarnessInstallConfirmationPresenter::of(m_harnesses).noteRaisedFrom(this);
                m_harnesses.installHarness(harness);
            },
            language, this);
        card->setObjectName(name);
        contentLayout()->addWidget(card);
        return card;
    };
    m_codexCard = makeCard(MemoHarness::codex, QStringLiteral("codexCard"));
    m_openCodeCard = makeCard(MemoHarness::opencode, QStringLiteral("openCodeCard"));

    for (MemoHarness harness : kAllMemoHarnesses) {
        connect(&harnesses.install(harness), &HarnessInstall::stateChanged, this,
                &MemoHarnessInstallGuideView::followHarnesses);
    }
    connect(&harnesses, &AppHarnesses::readinessChanged, this, &MemoHarnessInstallGuideView::followHarnesses);
    connect(&Theme::instance(), &Theme::changed, this, &MemoHarnessInstallGuideView::followShimmer);
    connect(this, &SetupGuideCard::appeared, this, &MemoHarnessInstallGuideView::followShimmer);
}

QString MemoHarnessInstallGuideView::statusDetail(const AppHarnesses& harnesses, MemoHarness harness) {
    const CodexInstallState& state = installState(harnesses, harness);
    switch (state.kind()) {
    case CodexInstallState::Case::installing:
        return AppLocalization::memoHarnessInstallRunningMessage(harness, harnesses.language());
    case CodexInstallState::Case::failed:
        return QString::fromStdString(state.failureMessage());
    case CodexInstallState::Case::idle:
    case CodexInstallState::Case::succeeded:
        break;
    }
    return QString::fromStdString(harnesses.readinessItem(harness).detail);
}

QString MemoHarnessInstallGuideView::installButtonTitle(const AppHarnesses& harnesses, MemoHarness harness) {
    if (installState(harnesses, harness).kind() == CodexInstallState::Case::failed) {
        return setupText(AppPhrase::installGuideTryAgain, harnesses.language());
    }
    return AppLocalization::installMemoHarnessTitle(harness, harnesses.language());
}

MemoHarnessInstallStatusCard* MemoHarnessInstallGuideView::card(MemoHarness harness) const {
    return harness == MemoHarness::opencode ? m_openCodeCard : m_codexCard;
}

void MemoHarnessInstallGuideView::followHarnesses() {
    for (MemoHarness harness : {MemoHarness::codex, MemoHarness::opencode}) {
        MemoHarnessInstallStatusCard* target = card(harness);
        target->setDetail(statusDetail(m_harnesses, harness));
        target->setButtonTitle(installButtonTitle(m_harnesses, harness));
        target->setInstalling(installState(m_harnesses, harness).kind() ==
                              CodexInstallState::Case::installing);
    }
}

void MemoHarnessInstallGuideView::followShimmer() {
    shimmerBar()->setActive(hasAppeared() && !Theme::instance().reduceMotion());
}

} // namespace vz
