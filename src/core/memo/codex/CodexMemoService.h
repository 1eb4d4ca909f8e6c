#pragma once

#include "core/memo/AgentRunFolder.h"
#include "core/memo/AgentToolLocator.h"
#include "core/memo/AppBundle.h"
#include "core/memo/codex/CodexAvailability.h"
#include "core/memo/CodexMemoRequest.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/library/FileStore.h"
#include "core/json/JsonDecodingError.h"
#include "core/memo/MemoGenerating.h"
#include "core/memo/MemoHarnessInstallError.h"
#include "core/memo/NpmInstallPlan.h"
#include "core/process/ProcessRunning.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The memo harness that drives the Codex CLI (`codex`): readiness and sign-in, installing it with
// npm, its model list, and writing a memo from a transcript.
//
// Every operation locates its program anew, runs it through the runner with a small environment
// of its own, and turns anything the program printed into one sanitised line before it reaches a
// record or an error. The service keeps no state between calls; all fields are fixed at
// construction, so any number of operations may run at once from any threads. Operations block
// the calling thread; a stop requested on the token kills the child in flight.
class CodexMemoService : public MemoGenerating {
public:
    static constexpr std::string_view defaultMemoModelID = "gpt-5.4-mini";

    static constexpr double kLoginStatusTimeoutSeconds = 15;
    static constexpr double kModelCatalogTimeoutSeconds = 20;
    // Output kept of the catalog run; every other run keeps the runner's default.
    static constexpr std::int64_t kModelCatalogOutputLimitBytes = 16 * 1024 * 1024;
    static constexpr double kInstallTimeoutSeconds = 600;
    static constexpr std::string_view kNPMPackage = "@openai/codex";
    static constexpr double kMemoTimeoutSeconds = 600;
    static constexpr std::string_view kRunFolderPrefix = "VuzadAdoze-Codex-";
    static constexpr std::string_view kSchemaFileName = "codex-memo-response.schema.json";

    // Of `fileStore` only the root folder is used: the working folder of every run but the memo
    // run. `homeDirectory` is the user's home folder: the base of the tool lookup and the HOME of
    // every run. `loginShell` replaces the user's login shell in the lookup; tests use it.
    CodexMemoService(ProcessRunning& runner, std::shared_ptr<const FileStore> fileStore,
                     std::filesystem::path homeDirectory,
                     AppVersionProvider appVersionProvider = AppBundle::defaultVersionProvider(),
                     std::optional<std::filesystem::path> loginShell = std::nullopt);

    // The application's version text: "2.3 (41)", either value alone, or "unknown".
    static std::string bundleAppVersion(const AppBundle& bundle);
    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static std::string hash(std::string_view text);

    // Never fails: a missing CLI, a failed sign-in check and a check that could not be made each
    // come back as a status.
    CodexReadiness checkReadiness(std::stop_token stopToken = {}) const;

    // Runs "npm i -g @openai/codex" (then `extraArguments`) and then checks readiness, whatever
    // its status.
    std::expected<CodexReadiness, MemoHarnessInstallError>
    installCodexCLI(std::stop_token stopToken = {},
                    const std::vector<std::string>& extraArguments = {}) const;
    // Where npm would install for this user; see NpmInstallPlan.
    NpmInstallPlan npmInstallPlan(std::stop_token stopToken = {}) const;

    // The models the CLI offers, in its catalog's order; possibly empty.
    std::expected<std::vector<CodexModelOption>, MemoGenerationError>
    availableModels(std::stop_token stopToken = {}) const;

    // Writes the memo of `transcript` with the model `modelId` (trimmed; blank means
    // `defaultMemoModelID`).
    std::expected<MemoArtifact, MemoGenerationError> generateMemo(const TranscriptDocument& transcript,
                                                                  const std::string& modelId,
                                                                  std::stop_token stopToken = {}) override;

    // Reads the catalog printed by "codex debug models": the entries marked "list", first of
    // each slug, with display names whose known words get their fixed capitals.
    static std::expected<std::vector<CodexModelOption>, JsonDecodingError>
    parseModelCatalog(std::string_view text);

    static std::vector<std::filesystem::path>
    codexExecutableCandidates(const std::filesystem::path& homeDirectory);
    static std::vector<std::filesystem::path>
    npmExecutableCandidates(const std::filesystem::path& homeDirectory);

private:
    // What the sign-in status run found out; shared by readiness and memo generation.
    struct LoginStatusRun {
        std::filesystem::path executable;
        ProcessEnvironment environment;
        int exitCode = 0;
        std::string diagnostic;
        // The line a readiness row shows of a failed run: its first error line, sanitised.
        std::string firstErrorLine;
    };

    std::expected<std::filesystem::path, MemoGenerationError>
    locateCodexExecutable(std::stop_token stopToken) const;
    std::expected<std::filesystem::path, MemoHarnessInstallError>
    locateNPMExecutable(std::stop_token stopToken) const;
    std::vector<std::string> codexSupportPathEntries(const std::filesystem::path& executable) const;
    ProcessEnvironment codexExecutionEnvironment(const std::filesystem::path& executable) const;
    std::expected<LoginStatusRun, MemoGenerationError> runLoginStatus(std::stop_token stopToken) const;
    std::expected<CodexAvailability, MemoGenerationError> checkAvailability(std::stop_token stopToken) const;

    static std::string memoPrompt(const CodexMemoRequest& request);
    static std::string normalizedModelDisplayName(std::string_view displayName,
                                                  std::string_view fallbackSlug);
    // The CLI's error lines, else standard error when it is not empty, else standard output,
    // without `sentTexts`, as one sanitised line.
    static std::string diagnostic(const ProcessResult& result, std::string_view fallback,
                                  const std::vector<std::string_view>& sentTexts = {});
    static std::expected<AgentRunFolder, FileSystemError> makeMemoRunDirectory();

    ProcessRunning& m_runner;
    std::shared_ptr<const FileStore> m_fileStore;
    std::filesystem::path m_libraryRoot; // the store's root, fixed when it was opened
    std::filesystem::path m_homeDirectory;
    AppVersionProvider m_appVersionProvider;
    AgentToolLocator m_locator;
};

} // namespace vz
