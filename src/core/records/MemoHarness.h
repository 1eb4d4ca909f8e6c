#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vz {

// The external agent tool that writes memos. Stored by the case names; the settings list the
// harnesses in this order.
enum class MemoHarness {
    codex,
    opencode,
};

inline constexpr std::array kAllMemoHarnesses{MemoHarness::codex, MemoHarness::opencode};

// The stored value, which is also the harness's identity.
std::string_view rawValue(MemoHarness harness);
// Exact match of a stored value (case-sensitive: "Codex" is not a harness).
std::optional<MemoHarness> memoHarnessFromRawValue(std::string_view text);

} // namespace vz
