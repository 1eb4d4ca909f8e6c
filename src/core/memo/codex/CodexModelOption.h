#pragma once

#include <optional>
#include <string>

namespace vz {

// One selectable model of either memo harness.
struct CodexModelOption {
    std::string slug; // what the CLI takes; also the option's identity
    std::string displayName;
    std::optional<std::string> description;

    const std::string& id() const { return slug; }

    friend bool operator==(const CodexModelOption& a, const CodexModelOption& b);
};

} // namespace vz
