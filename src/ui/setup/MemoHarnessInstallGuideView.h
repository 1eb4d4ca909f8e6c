#pragma once

#include "core/memo/MemoHarness.h"
#include "ui/setup/SetupGuideCard.h"

namespace vz {

class AppModel;
class MemoHarnessInstallStatusCard;

// The inline guide that installs the memo harness's agent tool: what a harness is, a link to the
// Codex CLI's documentation, and one status card per tool (Codex first), whichever is selected.
// A card's button selects its tool and asks the model to install it; the confirmation shows in
// this guide's window.
//
// Children by object name: "learnMoreButton", "codexCard", "openCodeCard", plus those of
// SetupGuideCard.
class MemoHarnessInstallGuideView : public SetupGuideCard {
    Q_OBJECT

public:
    MemoHarnessInstallGuideView(AppModel& model, QWidget* parent = nullptr);

    // What a card shows for the model's current state.
    static QString statusDetail(const AppModel& model, MemoHarness harness);
    static QString installButtonTitle(const AppModel& model, MemoHarness harness);

    MemoHarnessInstallStatusCard* card(MemoHarness harness) const;

private:
    void followModel();
    void followShimmer();

    AppModel& m_model;
    MemoHarnessInstallStatusCard* m_codexCard;
    MemoHarnessInstallStatusCard* m_openCodeCard;
};

} // namespace vz
