#include "core/records/MemoHarness.h"

namespace vz {

std::string_view rawValue(MemoHarness harness) {
    switch (harness) {
    case MemoHarness::codex:
        return "codex";
    case MemoHarness::opencode:
        return "opencode";
    }
    return {};
}

std::optional<MemoHarness> memoHarnessFromRawValue(std::string_view text) {
    for (const auto harness : kAllMemoHarnesses) {
        if (rawValue(harness) == text) {
            return harness;
        }
    }
    return std::nullopt;
}

} // namespace vz
