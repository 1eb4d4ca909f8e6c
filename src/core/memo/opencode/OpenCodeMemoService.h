#pragma once

#include "core/memo/AppBundle.h"
#include "core/memo/AgentRunFolder.h"
#include "core/memo/CodexMemoResponse.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/library/FileStore.h"
#include "core/base/FileSystemError.h"
#include "core/json/JsonEncodingError.h"
#include "core/records/MemoArtifact.h"
#include "core/memo/MemoGenerating.h"
#include "core/memo/MemoGenerationError.h"
#include "core/memo/MemoHarnessInstallError.h"
#include "core/memo/NpmInstallPlan.h"
#include "core/memo/opencode/OpenCodeCredential.h"
#include "core/memo/opencode/OpenCodeInstallError.h"
#include "core/memo/opencode/OpenCodeMemoError.h"
#include "core/memo/opencode/OpenCodeReadiness.h"
#include "core/process/ProcessRunning.h"
#include "core/records/TranscriptDocument.h"

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vz {

// The memo harness that drives the OpenCode CLI ("opencode"). It checks whether the CLI is
// installed and signed in, installs it through npm, lists its models and has it write a memo.
//
// Unlike the Codex harness it hands the tool no schema: the request travels as an attached file,
// the prompt names the answer's eight keys, and the answer is searched for in whatever the tool
// prints. Every program is located anew for each operation and runs with a small environment of
// its own; every text a program printed reaches a result only as one sanitised line.
//
// The service holds no mutable state, so its operations may run at the same time on different
// threads. Each blocks its caller; a stop requested on the token kills the child in flight. On a
// home where the tool has not made its database yet, its runs from every instance in the process
// go one at a time: two first runs at once may both fail on creating it.
class OpenCodeMemoService final : public MemoGenerating {
public:
    // No model argument at all: the tool uses its own default model.
    static constexpr std::string_view defaultMemoModelID = "";

    static constexpr double kCredentialListingTimeoutSeconds = 20;
    static constexpr double kModelListingTimeoutSeconds = 30;
    static constexpr double kInstallTimeoutSeconds = 600;
    static constexpr double kMemoRunTimeoutSeconds = 600;
    static constexpr std::string_view kNPMPackage = "opencode-ai";
    static constexpr std::string_view kSessionTitle = "Parlo Radoz memo";
    static constexpr std::string_view kRunFolderPrefix = "VuzadAdoze-OpenCode-";

    // The fixed prompt of every memo run (580 characters).
    static const std::string_view kMemoPrompt;

    // Of `fileStore` only the root folder is used: the working folder of the short commands and
    // of the install. `homeDirectory` is the base of the tool lookup and the HOME of every run.
    // `loginShell` replaces the user's login shell in the last lookup step; tests use it.
    OpenCodeMemoService(ProcessRunning& runner, std::shared_ptr<const FileStore> fileStore,
                        std::filesystem::path homeDirectory,
                        AppVersionProvider appVersionProvider = AppBundle::defaultVersionProvider(),
                        std::optional<std::filesystem::path> loginShell = std::nullopt);

    // Never fails: a missing CLI, a failed listing or a runner failure becomes a status.
    OpenCodeReadiness checkReadiness(std::stop_token stopToken = {}) const;

    // Installs the CLI with "npm i -g opencode-ai" and returns the readiness afterwards, whatever
    // its status.
    // `extraArguments` follow "i -g opencode-ai".
    std::expected<OpenCodeReadiness, MemoHarnessInstallError>
    installOpenCodeCLI(std::stop_token stopToken = {},
                       const std::vector<std::string>& extraArguments = {}) const;
    // Where npm would install for this user; see NpmInstallPlan.
    NpmInstallPlan npmInstallPlan(std::stop_token stopToken = {}) const;

    // The models of the signed-in providers (and OpenCode's own), in listing order; never empty.
    // Fails with `OpenCodeMemoError` or a runner error.
    std::expected<std::vector<CodexModelOption>, MemoGenerationError>
    availableModels(std::stop_token stopToken = {}) const;

    // Runs the CLI on `transcript` with `modelID` (trimmed; empty means the tool's default) and
    // returns the memo. The run folder and request file are private to the user and removed on
    // every way out. Fails with `OpenCodeMemoError`, a runner error, a file-system error or an
    // encoding error, each passed on as it came.
    std::expected<MemoArtifact, MemoGenerationError> generateMemo(const TranscriptDocument& transcript,
                                                                  const std::string& modelID,
                                                                  std::stop_token stopToken = {}) override;

    // Reading the CLI's listings.
    static std::vector<OpenCodeCredential> parseCredentials(std::string_view listing);
    static std::vector<CodexModelOption>
    parseModelCatalog(std::string_view listing, const std::vector<OpenCodeCredential>& credentials);

    // Finds exactly one memo answer in a run's standard output: the output itself, an object
    // inside it, or an object held as the text of a JSON string value. Fails with `invalidJSON`
    // when there is none or more than one distinct candidate.
    static std::expected<CodexMemoResponse, OpenCodeMemoError> decodeMemoResponse(std::string_view output);

    // Where the CLI is looked for after the application's PATH, in order.
    static std::vector<std::filesystem::path>
    openCodeExecutableCandidates(const std::filesystem::path& homeDirectory);

    // The one display line made of a program's output or an error's description: control
    // characters and colour codes gone, then the shared output sanitiser with the display limit.
    static std::string sanitizedProcessDetail(std::string_view text, std::string_view fallback);
    // The same for only the first error line of `text`, for places that show one short line.
    static std::string sanitizedFirstErrorLine(std::string_view text, std::string_view fallback);

private:
    using StepFailure = std::variant<OpenCodeMemoError, ProcessRunnerError>;

    std::expected<std::filesystem::path, StepFailure>
    locateOpenCodeExecutable(std::stop_token stopToken) const;
    std::expected<std::filesystem::path, MemoHarnessInstallError>
    locateNPMExecutable(std::stop_token stopToken) const;
    ProcessEnvironment openCodeExecutionEnvironment(const std::filesystem::path& executable) const;

    enum class Listing { credentials, models };
    // How much of a failed listing's report its error keeps: all of it as one line, or only the
    // line that says why (for a readiness row).
    enum class DetailForm { whole, firstErrorLine };
    // "auth list" or "models", returned whatever its exit status. On a home without the tool's
    // database it waits its turn behind every other run that may create it.
    std::expected<ProcessResult, ProcessRunnerError> runListing(Listing listing,
                                                                const std::filesystem::path& executable,
                                                                const ProcessEnvironment& environment,
                                                                std::stop_token stopToken) const;
    // The same, once more when it failed on the tool's database (another run was creating it).
    std::expected<ProcessResult, ProcessRunnerError>
    runListingWithRetry(Listing listing, const std::filesystem::path& executable,
                        const ProcessEnvironment& environment, std::stop_token stopToken) const;
    // What a listing printed, or why it failed.
    static std::expected<std::string, StepFailure>
    listingOutput(Listing listing, std::expected<ProcessResult, ProcessRunnerError> run, DetailForm form);
    // Whether a run failed because another run of the tool held or was creating its database.
    static bool failedOnItsDatabase(const std::expected<ProcessResult, ProcessRunnerError>& run);
    // Whether the tool has made its database under this home yet.
    static bool hasDatabase(const std::filesystem::path& homeDirectory);
    // Both listings: at once when the tool has its database, else one after the other.
    std::expected<std::pair<std::vector<OpenCodeCredential>, std::string>, StepFailure>
    credentialsAndModelListing(const std::filesystem::path& executable, std::stop_token stopToken,
                               DetailForm form) const;
    std::expected<OpenCodeReadiness, StepFailure> readinessSteps(std::stop_token stopToken) const;

    static std::expected<AgentRunFolder, FileSystemError> createOpenCodeRunDirectory();

    ProcessRunning& m_runner;
    std::shared_ptr<const FileStore> m_fileStore;
    std::filesystem::path m_libraryRoot; // the store's root, fixed when it was opened
    std::filesystem::path m_homeDirectory;
    AppVersionProvider m_appVersionProvider;
    std::optional<std::filesystem::path> m_loginShell;
};

} // namespace vz
