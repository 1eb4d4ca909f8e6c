#pragma once

#include "app/model/AppHarnesses.h"
#include "app/model/HarnessHost.h"

#include "AreaServices.h"
#include "StandInDependencies.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// The memo harnesses' area built alone, for the views that need nothing else: a host that stands
// in for the model on a private settings file, with a readiness list the test sets (then calls
// readinessUpdated) and a record of what the area asked of it. Neither tool is ever run (see
// StandInHarnessTools).
struct HarnessesAlone : AreaServices, StandInHarnessTools {
    class Host final : public HarnessHost {
    public:
        explicit Host(HarnessesAlone& owner) : m_owner(owner) {}

        AppLanguage language() const override { return m_owner.language; }
        QSettings& settings() const override { return *m_owner.settings; }
        std::shared_ptr<CodexMemoService> codexService() const override { return m_owner.codex; }
        std::shared_ptr<OpenCodeMemoService> openCodeService() const override { return m_owner.openCode; }
        const RuntimeReadinessSnapshot& runtimeReadiness() const override { return m_owner.readiness; }
        void refreshRuntimeReadiness() override { ++m_owner.readinessRefreshes; }
        void requestMicrophoneAccess() override {}
        void requestScreenRecordingAccess() override {}
        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }

    private:
        HarnessesAlone& m_owner;
    };

    AppLanguage language;
    RuntimeReadinessSnapshot readiness;
    int readinessRefreshes = 0;
    std::vector<QString> banners;
    std::unique_ptr<AppHarnesses> harnesses;

    // Changes what the area runs, or what is stored, before the area is made.
    using Adjustment = std::function<void(HarnessDependencies&, QSettings&)>;

    explicit HarnessesAlone(std::vector<std::string> languages = {"en-US"}, const Adjustment& adjust = {})
        : AreaServices("vz-harnesses"), language(preferredAppLanguage(languages)),
          readiness(RuntimeReadinessSnapshot::initial(language)) {
        HarnessDependencies dependencies = StandInHarnessTools::dependencies();
        if (adjust) {
            adjust(dependencies, *settings);
        }
        harnesses = std::make_unique<AppHarnesses>(std::make_unique<Host>(*this), dependencies);
    }

    HarnessesAlone(const HarnessesAlone&) = delete;
    HarnessesAlone& operator=(const HarnessesAlone&) = delete;
};

} // namespace vz::test
