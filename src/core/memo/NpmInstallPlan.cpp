#include "core/memo/NpmInstallPlan.h"

#include "core/memo/HarnessText.h"

#include <system_error>
#include <unistd.h>

namespace vz {

namespace fs = std::filesystem;

namespace {

// The folder itself when it exists, else the nearest existing folder above it; a file on the way
// (or nothing at all) means npm could not create the folder.
bool nearestExistingIsWritableFolder(fs::path path) {
    std::error_code error;
    while (!path.empty()) {
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::not_found) {
            const fs::path parent = path.parent_path();
            if (parent == path) {
                return false;
            }
            path = parent;
            continue;
        }
        if (error) {
            return false;
        }
        return status.type() == fs::file_type::directory && ::access(path.c_str(), W_OK | X_OK) == 0;
    }
    return false;
}

} // namespace

std::vector<std::string> NpmInstallPlan::extraArguments() const {
    if (!prefix) {
        return {};
    }
    return {"--prefix", prefix->string()};
}

std::string NpmInstallPlan::command(std::string_view package) const {
    std::string text = "npm i -g ";
    text += package;
    for (const auto& argument : extraArguments()) {
        text += ' ';
        text += argument;
    }
    return text;
}

NpmInstallPlan NpmInstallPlan::query(ProcessRunning& runner, const AgentToolLocator& locator,
                                     const fs::path& workingDirectory, std::stop_token stopToken) {
    auto npm = locator.locate("npm", AgentToolLocator::npmFixedCandidates(), stopToken);
    if (!npm || !*npm) {
        return {};
    }
    const fs::path& home = locator.homeDirectory();
    auto result = runner.run(
        **npm, {"prefix", "-g"}, std::nullopt, workingDirectory,
        AgentToolLocator::executionEnvironment(home, AgentToolLocator::supportPathEntries(home, **npm)),
        kPrefixQueryTimeoutSeconds, std::move(stopToken));
    if (!result || result->exitCode != 0) {
        return {};
    }
    const std::string answer = HarnessText::trimmed(result->stdout);
    if (answer.empty() || answer.find('\n') != std::string::npos || answer.front() != '/') {
        return {};
    }
    if (isWritablePrefix(answer)) {
        return {};
    }
    return NpmInstallPlan{home / ".local"};
}

bool NpmInstallPlan::isWritablePrefix(const fs::path& prefix) {
    return nearestExistingIsWritableFolder(prefix / "lib" / "node_modules") &&
           nearestExistingIsWritableFolder(prefix / "bin");
}

} // namespace vz
