#pragma once

#include "app/model/AppLocalization.h"
#include "app/model/HarnessDependencies.h"
#include "app/model/ReadinessDependencies.h"

#include <atomic>
#include <expected>
#include <optional>
#include <vector>

namespace vz::test {

// What the readiness area looks at on a machine with neither agent tool, no speech model and no
// ffmpeg: no real tool, model folder or display is looked at. The permissions are what
// `permissions` holds when asked; the inputs stay unset (the sound server's, or System Default
// alone without a monitor).
inline ReadinessDependencies standInReadiness(const CapturePermissionState& permissions) {
    ReadinessDependencies dependencies;
    dependencies.capturePermissionProvider = [&permissions] { return permissions; };
    dependencies.codexReadinessProvider = [](CodexMemoService&, AppLanguage, std::stop_token) {
        return CodexReadiness{.status = CodexReadiness::Status::cliMissing};
    };
    dependencies.openCodeReadinessProvider = [](OpenCodeMemoService&, AppLanguage, std::stop_token) {
        return OpenCodeReadiness{.status = OpenCodeReadiness::Status::cliMissing};
    };
    dependencies.screenCaptureDisplayAvailability = [](const CapturePermissionState&) {
        return std::nullopt;
    };
    dependencies.speechModelReadinessProvider = [] { return SpeechModelReadiness{}; };
    dependencies.ffmpegExecutableProvider = [] { return std::nullopt; };
    return dependencies;
}

// As standInReadiness, with the inputs System Default and then what `microphones` holds when
// asked.
inline ReadinessDependencies standInReadiness(const CapturePermissionState& permissions,
                                              const std::vector<AudioInputDevice>& microphones) {
    ReadinessDependencies dependencies = standInReadiness(permissions);
    dependencies.audioInputProvider = [&microphones](AppLanguage language) {
        std::vector<AudioInputDevice> inputs{
            {AudioInputDevice::kSystemDefaultID,
             AppLocalization::value(AppText::systemDefault, language).toStdString(), true}};
        inputs.insert(inputs.end(), microphones.begin(), microphones.end());
        return inputs;
    };
    return dependencies;
}

// What the memo harnesses run, with neither tool ever run: the model lists are empty, npm's global
// folder is writable while `npmPrefixWritable` holds (npm then installs under ~/.local), and every
// install succeeds and is counted. Read and counted on the harnesses' own threads.
struct StandInHarnessTools {
    std::atomic<bool> npmPrefixWritable{true};
    std::atomic<int> codexInstalls{0};
    std::atomic<int> openCodeInstalls{0};

    HarnessDependencies dependencies() {
        HarnessDependencies dependencies;
        dependencies.codexModelCatalogProvider = [](CodexMemoService&, std::stop_token) {
            return std::expected<std::vector<CodexModelOption>, MemoGenerationError>{};
        };
        dependencies.openCodeModelCatalogProvider = [](OpenCodeMemoService&, std::stop_token) {
            return std::expected<std::vector<CodexModelOption>, MemoGenerationError>{};
        };
        dependencies.npmInstallPlanProvider = [this](MemoHarness, std::stop_token) {
            NpmInstallPlan plan;
            if (!npmPrefixWritable) {
                plan.prefix = "~/.local";
            }
            return plan;
        };
        dependencies.codexInstallProvider =
            [this](CodexMemoService&, const std::vector<std::string>&,
                   std::stop_token) -> std::expected<CodexReadiness, MemoHarnessInstallError> {
            ++codexInstalls;
            return CodexReadiness{.status = CodexReadiness::Status::ready};
        };
        dependencies.openCodeInstallProvider =
            [this](OpenCodeMemoService&, const std::vector<std::string>&,
                   std::stop_token) -> std::expected<OpenCodeReadiness, MemoHarnessInstallError> {
            ++openCodeInstalls;
            return OpenCodeReadiness{.status = OpenCodeReadiness::Status::ready};
        };
        return dependencies;
    }
};

} // namespace vz::test
