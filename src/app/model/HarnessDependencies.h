#pragma once

#include "core/memo/MemoGenerationError.h"
#include "core/records/MemoHarness.h"
#include "core/memo/MemoHarnessInstallError.h"
#include "core/memo/NpmInstallPlan.h"
#include "core/memo/codex/CodexMemoService.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/memo/opencode/OpenCodeMemoService.h"
#include "core/memo/opencode/OpenCodeReadiness.h"

#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

// What the memo harnesses run: their model lists, npm's install plan and the installs. Every
// field may stay empty: the harnesses then ask the tools themselves. Each may be called from any
// thread and may block.
struct HarnessDependencies {
    // An install gets npm's extra arguments (see NpmInstallPlan); a stop request ends it.
    using CodexInstallProvider = std::function<std::expected<CodexReadiness, MemoHarnessInstallError>(
        CodexMemoService&, const std::vector<std::string>& extraArguments, std::stop_token)>;
    using OpenCodeInstallProvider = std::function<std::expected<OpenCodeReadiness, MemoHarnessInstallError>(
        OpenCodeMemoService&, const std::vector<std::string>& extraArguments, std::stop_token)>;
    using CodexModelCatalogProvider =
        std::function<std::expected<std::vector<CodexModelOption>, MemoGenerationError>(CodexMemoService&,
                                                                                        std::stop_token)>;
    using OpenCodeModelCatalogProvider =
        std::function<std::expected<std::vector<CodexModelOption>, MemoGenerationError>(OpenCodeMemoService&,
                                                                                        std::stop_token)>;
    // Where npm would install the harness's tool for this user.
    using NpmInstallPlanProvider = std::function<NpmInstallPlan(MemoHarness, std::stop_token)>;

    CodexInstallProvider codexInstallProvider;
    OpenCodeInstallProvider openCodeInstallProvider;
    CodexModelCatalogProvider codexModelCatalogProvider;
    OpenCodeModelCatalogProvider openCodeModelCatalogProvider;
    NpmInstallPlanProvider npmInstallPlanProvider;
};

} // namespace vz
