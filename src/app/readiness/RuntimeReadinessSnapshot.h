#pragma once

#include "app/readiness/AudioInputDevice.h"
#include "app/readiness/CapturePermissionState.h"
#include "app/readiness/RuntimeReadinessItem.h"
#include "app/readiness/SpeechModelReadiness.h"
#include "core/base/IsoDateTime.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/memo/opencode/OpenCodeReadiness.h"
#include "core/records/SourceMode.h"
#include "core/text/AppLanguage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// The whole readiness list, built whole and replaced whole.
struct RuntimeReadinessSnapshot {
    RuntimeReadinessItem codex;
    RuntimeReadinessItem openCode;
    // The rows recording needs; empty only before the first check.
    std::vector<RuntimeReadinessItem> recording;
    bool isRefreshing = false;
    // When the last completed check finished.
    std::optional<DateTime> lastUpdated;

    // Shown before the first check: both harness rows checking, with a button to check again.
    static RuntimeReadinessSnapshot initial(AppLanguage language);

    // What a list is made from. A missing check result is a check still running.
    struct Params {
        std::optional<CodexReadiness> codex;
        std::optional<OpenCodeReadiness> openCode;
        SourceMode sourceMode = SourceMode::microphoneAndSystem;
        CapturePermissionState permissions;
        std::vector<AudioInputDevice> audioInputs;
        std::string selectedMicrophoneName;
        std::optional<bool> screenCaptureDisplayAvailable;
        std::optional<std::filesystem::path> ffmpegURL;
        std::optional<SpeechModelReadiness> speechModels;
        bool isRefreshing = false;
        std::optional<DateTime> lastUpdated;
        AppLanguage language = AppLanguage::english;
    };

    // The list from the checks' results. The recording rows are those the source mode needs, in a
    // fixed order, the speech models last.
    static RuntimeReadinessSnapshot make(const Params& params);

    friend bool operator==(const RuntimeReadinessSnapshot&, const RuntimeReadinessSnapshot&) = default;
};

} // namespace vz
