#pragma once

#include <array>
#include <string_view>

namespace vz {

// The tabs of the memo pane, in the order they show.
enum class MemoTab {
    memo,
    details,
};

inline constexpr std::array kAllMemoTabs{MemoTab::memo, MemoTab::details};

constexpr std::string_view rawValue(MemoTab tab) {
    return tab == MemoTab::memo ? "memo" : "details";
}

} // namespace vz
