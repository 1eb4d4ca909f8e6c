#pragma once

#include "app/readiness/RuntimeReadinessItem.h"
#include "core/base/IsoDateTime.h"

#include <optional>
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

    friend bool operator==(const RuntimeReadinessSnapshot&, const RuntimeReadinessSnapshot&) = default;
};

} // namespace vz
