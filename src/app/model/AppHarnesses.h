#pragma once

#include "app/model/HarnessCatalog.h"
#include "app/model/HarnessDependencies.h"
#include "app/model/HarnessHost.h"
#include "app/model/HarnessInstall.h"
#include "app/readiness/RuntimeReadinessAction.h"
#include "app/readiness/RuntimeReadinessItem.h"
#include "app/readiness/RuntimeReadinessSnapshot.h"
#include "core/records/MemoHarness.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

namespace vz {

// The memo harnesses: which one writes the memos, each one's model list and choice, each one's
// tool install, and the actions of their readiness rows. Lives on the main thread.
class AppHarnesses : public QObject {
    Q_OBJECT
    Q_PROPERTY(vz::MemoHarness selectedHarness READ selectedHarness WRITE setSelectedHarness NOTIFY
                   selectedHarnessChanged)

public:
    // The stored choices' settings keys.
    static constexpr const char* kCodexMemoModelKey = "VuzadAdoze.codexMemoModel";
    static constexpr const char* kOpenCodeMemoModelKey = "VuzadAdoze.openCodeMemoModel";
    static constexpr const char* kMemoHarnessKey = "VuzadAdoze.memoHarness";

    // Reads the stored choices without writing them back. The host gives the services, the
    // settings, the language and the readiness list, and takes the banner, readiness refreshes and
    // permission requests.
    AppHarnesses(std::unique_ptr<HarnessHost> host, const HarnessDependencies& dependencies,
                 QObject* parent = nullptr);
    ~AppHarnesses() override;

    // The language of the texts about the harnesses (the host's).
    AppLanguage language() const { return m_host->language(); }

    MemoHarness selectedHarness() const { return m_selectedHarness; }
    // Stores the choice in the settings, also when it is unchanged.
    void setSelectedHarness(MemoHarness value);

    HarnessCatalog& catalog(MemoHarness harness) { return *m_catalogs[index(harness)]; }
    const HarnessCatalog& catalog(MemoHarness harness) const { return *m_catalogs[index(harness)]; }
    HarnessInstall& install(MemoHarness harness) { return *m_installs[index(harness)]; }
    const HarnessInstall& install(MemoHarness harness) const { return *m_installs[index(harness)]; }

    // Whether the selected harness's install guide shows: its tool is missing, an install runs
    // or failed, or the guide was asked to stay.
    bool shouldShowInstallGuide() const;
    // The harness's row of the host's readiness list; readinessChanged follows the list once the
    // host says it changed.
    RuntimeReadinessItem readinessItem(MemoHarness harness) const;
    void readinessUpdated() { emit readinessChanged(); }
    RuntimeReadinessItem selectedReadinessItem() const { return readinessItem(m_selectedHarness); }
    // Selects the harness and asks to install its tool.
    void installHarness(MemoHarness harness);
    void performReadinessAction(RuntimeReadinessAction action);
    // A readiness refresh has published its final list: the install guides stay while a tool is
    // missing, and a found tool clears an old install result unless an install is running.
    void followSettledReadiness(const RuntimeReadinessSnapshot& snapshot);

signals:
    void selectedHarnessChanged();
    void readinessChanged();

private:
    static std::size_t index(MemoHarness harness) { return harness == MemoHarness::opencode ? 1 : 0; }
    void openURL(const QString& address);

    std::unique_ptr<HarnessHost> m_host;
    MemoHarness m_selectedHarness = MemoHarness::codex;
    std::array<std::unique_ptr<HarnessCatalog>, kAllMemoHarnesses.size()> m_catalogs;
    // Declared after the catalogs they load again.
    std::array<std::unique_ptr<HarnessInstall>, kAllMemoHarnesses.size()> m_installs;
};

} // namespace vz
