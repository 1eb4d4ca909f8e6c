/*
 * Locates an agent tool or npm and builds the environment a located program runs with. `locate`
 * tries the inherited PATH through `env which`, then a candidate list (the bin folders of the nvm
 * node versions, newest first, followed by fixed paths), then `command -v` in the login shell.
 * Both process lookups share `runLookup`, which accepts only output that trims to a single path
 * naming an executable regular file. A run's PATH joins the executable's own folder, the node
 * version bins, the extra entries and the common entries, with repeats dropped by canonical
 * composition. Node version folders are ordered by a numeric major.minor.patch key, with the
 * name's text breaking ties.
 */
#include "core/memo/AgentToolLocator.h"

#include "core/text/CanonicalText.h"
#include "core/text/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vz {

namespace fs = std::filesystem;

namespace {

// Texts not starting with "/" hang below the home folder (see `resolveAgainstHome`).
constexpr std::string_view kNpmFixedCandidates[] = {
    ".volta/bin/npm",        ".nodenv/shims/npm",  ".nvm/current/bin/npm",
    "/opt/homebrew/bin/npm", "/usr/local/bin/npm", "/usr/bin/npm",
};

// Appended, in this order, after a run's own folders in its PATH. The first five are
// home-relative.
constexpr std::string_view kCommonSupportPathEntries[] = {
    ".local/bin",
    ".volta/bin",
    ".bun/bin",
    ".nodenv/shims",
    ".nvm/current/bin",
    "/opt/homebrew/bin",
    "/usr/local/bin",
    "/usr/bin",
    "/bin",
    "/usr/sbin",
    "/sbin",
};

// Texts beginning with "/" stand as they are; all others hang below the home folder, appended as
// several components at once.
fs::path resolveAgainstHome(const fs::path& homeDirectory, std::string_view text) {
    if (!text.empty() && text.front() == '/') {
        return fs::path(text);
    }
    return homeDirectory / fs::path(text);
}

// `c` is negative when `U8_NEXT` met an ill-formed byte sequence. Such a byte is not numeric and
// ends the run.
bool isNumericCodePoint(UChar32 c) {
    return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A code point that belongs to the character before it (combining marks and the like).
bool extendsPreviousCharacter(UChar32 c) {
    if (c < 0) {
        return false;
    }
    const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// The leading numeric run of one dot-separated part, as a number; 0 when the run is empty, holds
// anything but ASCII digits, or does not fit.
std::int64_t versionComponent(std::string_view part) {
    // Decoding by code point means any Unicode numeric character joins the run. The ASCII check
    // below then rejects the part, so "12" followed by a non-ASCII digit counts as 0, not 12.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data());
    const auto length = static_cast<std::int32_t>(part.size());
    std::int32_t index = 0;
    std::int32_t runEnd = 0;
    while (index < length) {
        std::int32_t next = index;
        UChar32 c;
        // `index` only advances past numeric code points, so `runEnd` ends up just after the last
        // one.
        U8_NEXT(bytes, next, length, c);
        if (!isNumericCodePoint(c)) {
            // A mark on the last digit makes that whole character part of the run, and it is then
            // no plain ASCII digit any more.
            if (runEnd > 0 && extendsPreviousCharacter(c)) {
                return 0;
            }
            break;
        }
        index = next;
        runEnd = next;
    }
    const std::string_view run = part.substr(0, static_cast<std::size_t>(runEnd));
    // Examples: "18" gives 18, "18rc" gives 18, and "rc1" gives 0 because its run is empty.
    if (run.empty() || !std::ranges::all_of(run, [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    // A run too long for int64, such as 25 digits, fails with result_out_of_range and gives 0.
    if (error != std::errc() || end != run.data() + run.size()) {
        return 0;
    }
    return value;
}

} // namespace

AgentToolLocator::AgentToolLocator(ProcessRunning& runner, fs::path workingDirectory, fs::path homeDirectory,
                                   std::optional<fs::path> loginShell)
    : m_runner(runner), m_workingDirectory(std::move(workingDirectory)),
      m_homeDirectory(std::move(homeDirectory)), m_loginShell(std::move(loginShell)) {}

AgentToolLocator::LookupResult AgentToolLocator::locate(std::string_view program,
                                                        std::span<const std::string_view> fixedCandidates,
                                                        std::stop_token stopToken) const {
    // A lookup run that failed ends everything with its error. A found path is returned. Only an
    // empty optional falls through to the next way.
    auto viaPath = locateViaEnvironmentPath(program, stopToken);
    if (!viaPath || *viaPath) {
        return viaPath;
    }
    // The file scan starts no process, so it comes before the login-shell run.
    if (auto known = locateInKnownInstallLocations(program, fixedCandidates)) {
        return known;
    }
    return locateViaLoginShell(program, stopToken);
}

AgentToolLocator::LookupResult AgentToolLocator::locateViaEnvironmentPath(std::string_view program,
                                                                          std::stop_token stopToken) const {
    // "which" is itself found in, and searches, the PATH we inherited.
    return runLookup("/usr/bin/env", {"which", std::string(program)}, std::move(stopToken));
}

std::optional<fs::path>
AgentToolLocator::locateInKnownInstallLocations(std::string_view program,
                                                std::span<const std::string_view> fixedCandidates) const {
    for (const auto& candidate : executableCandidates(m_homeDirectory, program, fixedCandidates)) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

AgentToolLocator::LookupResult AgentToolLocator::locateViaLoginShell(std::string_view program,
                                                                     std::stop_token stopToken) const {
    const fs::path shell = m_loginShell ? *m_loginShell : userLoginShell();
    // A shell that is not there cannot know the tool either; trying to start it would turn
    // "not installed" into a launch failure.
    if (!isExecutableFile(shell)) {
        return std::optional<fs::path>();
    }
    // `-l` makes the shell read the user's login files, so the PATH they set up is the one
    // searched by `command -v`.
    return runLookup(shell, {"-lc", "command -v " + std::string(program)}, std::move(stopToken));
}

AgentToolLocator::LookupResult AgentToolLocator::runLookup(const fs::path& executable,
                                                           std::vector<std::string> arguments,
                                                           std::stop_token stopToken) const {
    // No environment of its own: the lookup sees the application's PATH and HOME.
    auto result =
        m_runner.run(executable, arguments,
                     {.workingDirectory = m_workingDirectory, .timeoutSeconds = kLookupTimeoutSeconds},
                     std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    // A non-zero exit, such as `which` finding nothing, means not found rather than a failure.
    if (result->exitCode != 0) {
        return std::optional<fs::path>();
    }
    // The whole trimmed output must be one path: a second line, or a shell's chatter before the
    // path, makes it a name of no file.
    const std::string text = UnicodeText::trimmed(result->stdout);
    // A NUL byte cannot pass through the C path calls in `isExecutableFile`.
    if (text.empty() || text.find('\0') != std::string::npos) {
        return std::optional<fs::path>();
    }
    const fs::path found(text);
    if (!isExecutableFile(found)) {
        return std::optional<fs::path>();
    }
    std::error_code error;
    // Relative output is made absolute against the process's current folder, not
    // `m_workingDirectory`. If that fails, the path is kept as printed.
    fs::path absolute = fs::absolute(found, error);
    return std::optional<fs::path>(error ? found : absolute);
}

std::vector<fs::path>
AgentToolLocator::executableCandidates(const fs::path& homeDirectory, std::string_view program,
                                       std::span<const std::string_view> fixedCandidates) {
    std::vector<fs::path> candidates;
    // Node version candidates come first, newest first, so a tool installed for a newer nvm
    // version is tried before the fixed locations.
    for (const auto& folder : nodeVersionFolders(homeDirectory)) {
        candidates.push_back(folder / "bin" / fs::path(program));
    }
    for (const auto text : fixedCandidates) {
        candidates.push_back(resolveAgainstHome(homeDirectory, text));
    }
    return candidates;
}

std::vector<fs::path> AgentToolLocator::npmExecutableCandidates(const fs::path& homeDirectory) {
    return executableCandidates(homeDirectory, "npm", npmFixedCandidates());
}

std::span<const std::string_view> AgentToolLocator::npmFixedCandidates() {
    return kNpmFixedCandidates;
}

std::span<const std::string_view> AgentToolLocator::commonSupportPathEntries() {
    return kCommonSupportPathEntries;
}

std::vector<std::string>
AgentToolLocator::supportPathEntries(const fs::path& homeDirectory, const fs::path& executable,
                                     std::span<const std::string_view> extraEntries) {
    std::vector<std::string> entries;
    // The executable's own folder leads, so a program it starts by name is found beside it first.
    entries.push_back(executable.parent_path().string());
    for (const auto& folder : nodeVersionFolders(homeDirectory)) {
        entries.push_back((folder / "bin").string());
    }
    for (const auto text : extraEntries) {
        entries.push_back(resolveAgainstHome(homeDirectory, text).string());
    }
    for (const auto text : kCommonSupportPathEntries) {
        entries.push_back(resolveAgainstHome(homeDirectory, text).string());
    }
    return entries;
}

ProcessEnvironment AgentToolLocator::executionEnvironment(const fs::path& homeDirectory,
                                                          const std::vector<std::string>& supportEntries) {
    std::string path;
    // Repeats are dropped before joining: entries a, b, a give "a:b". No entries give an empty
    // PATH.
    for (const auto& entry : uniquePathEntries(supportEntries)) {
        if (!path.empty()) {
            path += ':';
        }
        path += entry;
    }
    // Only these variables make up the run's environment; the rest of the application's
    // environment is not passed on.
    ProcessEnvironment environment{{"PATH", path}, {"HOME", homeDirectory.string()}};
    for (const char* name : {"TMPDIR", "LANG", "LC_ALL"}) {
        const char* value = std::getenv(name);
        // An empty value is left out rather than passed as set but empty.
        if (value != nullptr && *value != '\0') {
            environment.emplace(name, value);
        }
    }
    return environment;
}

std::vector<fs::path> AgentToolLocator::nodeVersionFolders(const fs::path& homeDirectory) {
    std::vector<fs::path> folders;
    std::error_code error;
    fs::directory_iterator it(homeDirectory / ".nvm/versions/node", error);
    // A missing or unreadable folder simply means no node versions.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') {
            continue;
        }
        folders.push_back(it->path());
    }
    // `isNodeVersion` is a strict "newer than" order, so the newest version sorts first.
    std::ranges::sort(folders, [](const fs::path& a, const fs::path& b) {
        return isNodeVersion(a.filename().string(), b.filename().string());
    });
    return folders;
}

AgentToolLocator::NodeVersionKey AgentToolLocator::nodeVersionSortKey(std::string_view name) {
    // Examples: "v20.11.1" gives {20, 11, 1}, "v18" gives {18, 0, 0}, and "lts.x" gives {0, 0, 0}.
    if (name.starts_with('v')) {
        name.remove_prefix(1);
    }
    NodeVersionKey key{0, 0, 0};
    std::size_t partStart = 0;
    for (std::size_t component = 0; component < key.size(); ++component) {
        if (partStart > name.size()) {
            break; // fewer parts than components: the rest stay 0
        }
        const std::size_t dot = name.find('.', partStart);
        const std::size_t partEnd = dot == std::string_view::npos ? name.size() : dot;
        key[component] = versionComponent(name.substr(partStart, partEnd - partStart));
        // With no further dot, `partStart` goes one past the end so the next round stops. A
        // trailing dot, as in "20.", leaves `partStart` equal to the size, so the empty last part
        // reads as 0.
        partStart = dot == std::string_view::npos ? name.size() + 1 : dot + 1;
    }
    return key;
}

bool AgentToolLocator::isNodeVersion(std::string_view name, std::string_view otherName) {
    const auto key = nodeVersionSortKey(name);
    const auto otherKey = nodeVersionSortKey(otherName);
    // Arrays compare lexicographically, major first, so {20, 0, 0} is newer than {18, 19, 1}.
    if (key != otherKey) {
        return key > otherKey;
    }
    // Same numbers: the name later in text order counts as newer, so the order stays total.
    const std::string composed = CanonicalText::composed(name);
    const std::string otherComposed = CanonicalText::composed(otherName);
    // Canonically equivalent names compose to the same text and so count as equal, neither newer
    // than the other.
    return composed > otherComposed;
}

std::vector<std::string> AgentToolLocator::uniquePathEntries(const std::vector<std::string>& entries) {
    std::vector<std::string> kept;
    std::vector<std::string> keptComposed;
    for (const auto& entry : entries) {
        if (entry.empty()) {
            continue;
        }
        // Entries are compared in composed form, so a folder spelled with a decomposed accent
        // matches its precomposed spelling. The first spelling is the one kept.
        std::string composed = CanonicalText::composed(entry);
        if (std::ranges::find(keptComposed, composed) != keptComposed.end()) {
            continue;
        }
        kept.push_back(entry);
        keptComposed.push_back(std::move(composed));
    }
    return kept;
}

bool AgentToolLocator::isExecutableFile(const fs::path& path) {
    if (path.empty()) {
        return false;
    }
    struct stat info {};
    // `stat` follows links, so a link to an executable counts. A directory fails `S_ISREG` even
    // though X_OK would pass for it.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    // `access` checks with the real user and group ids.
    return ::access(path.c_str(), X_OK) == 0;
}

fs::path AgentToolLocator::userLoginShell() {
    // `sysconf` returns -1 when there is no fixed limit; a 16384-byte buffer is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it is doubled up to 1 MiB. Any other result, or
    // reaching that size, ends the loop and leaves `found` to decide.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // An unknown user or an empty shell field falls back to /bin/sh.
    if (found != nullptr && found->pw_shell != nullptr && found->pw_shell[0] != '\0') {
        return found->pw_shell;
    }
    return "/bin/sh";
}

} // namespace vz
