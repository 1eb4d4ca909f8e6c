#pragma once

#include "core/records/MemoHarness.h"
#include "ui/setup/SetupGuideCard.h"

namespace vz {

class AppHarnesses;
class MemoHarnessInstallStatusCard;

// The inline guide that installs the memo harness's agent tool: what a harness is, a link to the
// Codex CLI's documentation, and one status card per tool (Codex first), whichever is selected.
// A card's button selects its tool and asks for its install; the confirmation shows in this
// guide's window.
//
// Children by object name: "learnMoreButton", "codexCard", "openCodeCard", plus those of
// SetupGuideCard.
class MemoHarnessInstallGuideView : public SetupGuideCard {
    Q_OBJECT

public:
    MemoHarnessInstallGuideView(AppHarnesses& harnesses, QWidget* parent = nullptr);

    // What a card shows for the harnesses' current state.
    static QString statusDetail(const AppHarnesses& harnesses, MemoHarness harness);
    static QString installButtonTitle(const AppHarnesses& harnesses, MemoHarness harness);

    MemoHarnessInstallStatusCard* card(MemoHarness harness) const;

private:
    void followHarnesses();
    void followShimmer();

    AppHarnesses& m_harnesses;
    MemoHarnessInstallStatusCard* m_codexCard;
    MemoHarnessInstallStatusCard* m_openCodeCard;
};

} // namespace vz
