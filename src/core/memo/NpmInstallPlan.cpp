#include "core/memo/NpmInstallPlan.h"

#include "core/text/UnicodeText.h"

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
    std::vector<std::string> arguments{"--prefix", prefix->string()};
    if (globalConfig) {
        arguments.insert(arguments.end(), {"--globalconfig", globalConfig->string()});
    }
    return arguments;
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
    const ProcessEnvironment environment =
        AgentToolLocator::executionEnvironment(home, AgentToolLocator::supportPathEntries(home, **npm));
    // npm's one-line answer when it is an absolute path.
    const auto ask = [&](const std::vector<std::string>& arguments) -> std::optional<fs::path> {
        auto result = runner.run(**npm, arguments,
                                 {.workingDirectory = workingDirectory,
                                  .environment = environment,
                                  .timeoutSeconds = kPrefixQueryTimeoutSeconds},
                                 stopToken);
        if (!result || result->exitCode != 0) {
            return std::nullopt;
        }
        std::string answer = UnicodeText::trimmed(result->stdout);
        if (answer.empty() || answer.find('\n') != std::string::npos || answer.front() != '/') {
            return std::nullopt;
        }
        return fs::path(std::move(answer));
    };
    const auto globalPrefix = ask({"prefix", "-g"});
    if (!globalPrefix || isWritablePrefix(*globalPrefix)) {
        return {};
    }
    // Without an answer the install still goes to the user's folder, as npm's own default would
    // have it; npm then reads the global settings of that folder only.
    return NpmInstallPlan{home / ".local", ask({"config", "get", "globalconfig"})};
}

bool NpmInstallPlan::isWritablePrefix(const fs::path& prefix) {
    return nearestExistingIsWritableFolder(prefix / "lib" / "node_modules") &&
           nearestExistingIsWritableFolder(prefix / "bin");
}

} // namespace vz
