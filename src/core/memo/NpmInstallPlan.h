#pragma once

#include "core/memo/AgentToolLocator.h"
#include "core/process/ProcessRunning.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// How a global npm install runs for this user. Distributions put npm's global folder under /usr,
// where only root may write; the install then goes to the user's own ~/.local instead, whose bin
// folder the tool lookup searches as well.
//
// npm reads its global configuration from "<prefix>/etc/npmrc", so moving the prefix would also
// drop the settings kept there (a certificate, a proxy, a registry). The moved install is
// therefore told where npm's global configuration was before the move.
struct NpmInstallPlan {
    // Where the package goes instead of npm's global folder; none keeps npm's own choice.
    std::optional<std::filesystem::path> prefix;
    // npm's global configuration file as npm named it for its own prefix; only with `prefix`.
    std::optional<std::filesystem::path> globalConfig;

    static constexpr double kPrefixQueryTimeoutSeconds = 15;

    // What follows "i -g <package>" on npm's command line.
    std::vector<std::string> extraArguments() const;
    // The whole command as the confirmation shows it: "npm i -g <package>" and the extra arguments.
    std::string command(std::string_view package) const;

    // Asks npm for its global folder ("npm prefix -g") and keeps it when the user may write there;
    // otherwise asks for its global configuration file ("npm config get globalconfig") as well.
    // npm missing or not answering gives the plain plan: the install itself then reports why.
    static NpmInstallPlan query(ProcessRunning& runner, const AgentToolLocator& locator,
                                const std::filesystem::path& workingDirectory,
                                std::stop_token stopToken = {});

    // Whether npm can install into `prefix` as this user: its package and program folders, or
    // the nearest folders above them that exist, are folders we may write to.
    static bool isWritablePrefix(const std::filesystem::path& prefix);

    friend bool operator==(const NpmInstallPlan&, const NpmInstallPlan&) = default;
};

} // namespace vz
