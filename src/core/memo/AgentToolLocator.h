#pragma once

#include "core/process/ProcessRunning.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// Finds an agent tool or npm for the memo harnesses and builds the small environment every run
// of a located program gets. The runner starts programs by absolute path only, so each harness
// operation locates its program anew: first through the application's PATH ("/usr/bin/env which"),
// then in the install folders we know, then through the user's login shell. Nothing is cached, so
// a program installed while the application runs is seen by the next call.
//
// The lookup runs block the calling thread (at most two runs of 5 seconds each); a stop requested
// on the token kills the run in flight and ends the lookup.
class AgentToolLocator {
public:
    // A located program, or nothing when every way came up empty. A lookup run that could not be
    // completed (launch failure, time-out, cancellation) ends the whole lookup with that error.
    using LookupResult = std::expected<std::optional<std::filesystem::path>, ProcessRunnerError>;
    // major, minor, patch of a node version folder's name.
    using NodeVersionKey = std::array<std::int64_t, 3>;

    static constexpr double kLookupTimeoutSeconds = 5;

    // `workingDirectory` is the working folder of the lookup runs (the library root).
    // `loginShell` replaces the user's login shell from the password database; tests use it.
    AgentToolLocator(ProcessRunning& runner, std::filesystem::path workingDirectory,
                     std::filesystem::path homeDirectory,
                     std::optional<std::filesystem::path> loginShell = std::nullopt);

    // The whole procedure: PATH lookup, known-location scan, login-shell lookup, strictly in this
    // order, each only when the ones before found nothing. `fixedCandidates` are the texts that
    // follow the node version candidates (home-relative when they begin with ".", else absolute).
    LookupResult locate(std::string_view program, std::span<const std::string_view> fixedCandidates,
                        std::stop_token stopToken = {}) const;

    // The three ways one by one.
    LookupResult locateViaEnvironmentPath(std::string_view program, std::stop_token stopToken = {}) const;
    std::optional<std::filesystem::path>
    locateInKnownInstallLocations(std::string_view program,
                                  std::span<const std::string_view> fixedCandidates) const;
    LookupResult locateViaLoginShell(std::string_view program, std::stop_token stopToken = {}) const;

    const std::filesystem::path& homeDirectory() const { return m_homeDirectory; }

    // Candidate files for `program`: each node version folder + "bin/<program>", newest first, then
    // the fixed texts in order.
    static std::vector<std::filesystem::path>
    executableCandidates(const std::filesystem::path& homeDirectory, std::string_view program,
                         std::span<const std::string_view> fixedCandidates);

    // npm's candidates; the same list serves every harness.
    static std::vector<std::filesystem::path>
    npmExecutableCandidates(const std::filesystem::path& homeDirectory);
    static std::span<const std::string_view> npmFixedCandidates();

    // PATH entries for a run of `executable`: its own folder, each node version folder's "bin"
    // newest first, then `extraEntries` (home-relative or absolute, as for candidates), then the
    // eleven common install and system folders. Not yet made unique.
    static std::vector<std::string> supportPathEntries(const std::filesystem::path& homeDirectory,
                                                       const std::filesystem::path& executable,
                                                       std::span<const std::string_view> extraEntries = {});
    static std::span<const std::string_view> commonSupportPathEntries();

    // The whole environment of a run of a located program: PATH (the unique entries joined with
    // ":"), HOME, and TMPDIR, LANG and LC_ALL copied from ours when set and not empty.
    static ProcessEnvironment executionEnvironment(const std::filesystem::path& homeDirectory,
                                                   const std::vector<std::string>& supportEntries);

    // Entries of ".nvm/versions/node" under the home folder (hidden ones left out), newest first.
    static std::vector<std::filesystem::path> nodeVersionFolders(const std::filesystem::path& homeDirectory);
    static NodeVersionKey nodeVersionSortKey(std::string_view name);
    static bool isNodeVersion(std::string_view name, std::string_view otherName);

    // Drops empty texts and repeats (canonically equivalent texts count as equal), keeping order.
    static std::vector<std::string> uniquePathEntries(const std::vector<std::string>& entries);

    // A regular file, links followed, that the current user may execute.
    static bool isExecutableFile(const std::filesystem::path& path);

    // The current user's login shell from the password database, else "/bin/sh".
    static std::filesystem::path userLoginShell();

private:
    LookupResult runLookup(const std::filesystem::path& executable, std::vector<std::string> arguments,
                           std::stop_token stopToken) const;

    ProcessRunning& m_runner;
    std::filesystem::path m_workingDirectory;
    std::filesystem::path m_homeDirectory;
    std::optional<std::filesystem::path> m_loginShell;
};

} // namespace vz
