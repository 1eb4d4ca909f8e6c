/*
 * Drives the Codex CLI for the memo harness: locating it and npm, checking sign-in, installing it,
 * listing its models and generating a memo. Every process goes through the shared ProcessRunning,
 * with the library root or a fresh run folder as working directory and an environment built from
 * the executable's support path entries. Failures come back as typed errors whose details are
 * process output sanitised for display, with a fallback sentence per kind of run. generateMemo
 * checks sign-in, writes the output schema into a run folder, sends the compact JSON request on
 * stdin and reads the trimmed stdout as one CodexMemoResponse.
 */
#include "core/memo/codex/CodexMemoService.h"

#include "core/memo/AgentRunDiagnostic.h"
#include "core/memo/codex/CodexMemoError.h"
#include "core/memo/CodexMemoResponse.h"
#include "core/records/CodexMemoSchema.h"
#include "core/text/CanonicalText.h"
#include "core/text/UnicodeText.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/text/UserFacingDiagnostics.h"

#include <chrono>
#include <set>
#include <utility>

namespace vz {

namespace fs = std::filesystem;

namespace {

// These fixed places are handed to the locator together with the home directory. The relative
// entries name folders under a home, and the absolute ones name common system folders.
constexpr std::string_view kCodexFixedCandidates[] = {
    ".local/bin/codex",       ".volta/bin/codex",        ".bun/bin/codex",       ".nodenv/shims/codex",
    ".nvm/current/bin/codex", "/opt/homebrew/bin/codex", "/usr/local/bin/codex",
};

// Each kind of run has its own fallback, so the user still sees which step failed when the output
// leaves nothing usable.
constexpr std::string_view kLoginStatusFallback = "Codex login status failed.";
constexpr std::string_view kReadinessFallback = "Codex readiness could not be checked.";
constexpr std::string_view kInstallFallback = "npm exited without usable diagnostics.";
constexpr std::string_view kMemoRunFallback = "Codex exited without usable diagnostics.";
constexpr std::string_view kInvalidAnswerFallback =
    "Codex returned output that did not match the memo schema.";
constexpr std::string_view kCatalogRunFallback = "Codex exited without usable model catalog diagnostics.";
constexpr std::string_view kUnreadableCatalogFallback =
    "Codex returned a model catalog the app could not read.";
constexpr std::string_view kCodexNotFoundDetail = "Codex CLI was not found.";
constexpr std::string_view kOversizeCatalogDetail = "Codex printed a model catalog larger than 16 MiB.";
// This ties the 16 MiB in the message above to the catalog output limit; changing one without the
// other stops the build.
static_assert(CodexMemoService::kModelCatalogOutputLimitBytes == 16 * 1024 * 1024);

// All tool output shown to the user passes through here and is capped at kDisplayLimit.
std::string sanitized(std::string_view text, std::string_view fallback) {
    return UserFacingDiagnostics::sanitizeExternalProcessOutput(text, fallback,
                                                                UserFacingDiagnostics::kDisplayLimit);
}

// The separator goes only between items: {"a", "b"} with ", " gives "a, b", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += texts[i];
    }
    return out;
}

// One entry of the catalog printed by "codex debug models". Every key except description is
// required, so one incomplete entry makes the whole catalog unreadable.
struct RawCodexModel {
    std::string slug;
    std::string displayName;
    std::optional<std::string> description;
    std::string visibility;

    static std::expected<RawCodexModel, JsonDecodingError> fromJson(const nlohmann::json& value) {
        JsonReader reader(value);
        RawCodexModel model;
        model.slug = reader.string("slug");
        model.displayName = reader.string("display_name");
        model.description = reader.optionalString("description");
        model.visibility = reader.string("visibility");
        if (reader.failed()) {
            return std::unexpected(*reader.error());
        }
        return model;
    }
};

} // namespace

// m_libraryRoot is read from m_fileStore, and m_locator uses m_libraryRoot and m_homeDirectory.
// Members are initialised in declaration order, so that order must keep them ahead, and fileStore
// must not be null. An empty version provider is replaced by the bundle's default.
CodexMemoService::CodexMemoService(ProcessRunning& runner, std::shared_ptr<const FileStore> fileStore,
                                   fs::path homeDirectory, AppVersionProvider appVersionProvider,
                                   std::optional<fs::path> loginShell)
    : m_runner(runner), m_fileStore(std::move(fileStore)), m_libraryRoot(m_fileStore->rootDirectory()),
      m_homeDirectory(std::move(homeDirectory)),
      m_appVersionProvider(appVersionProvider ? std::move(appVersionProvider)
                                              : AppBundle::defaultVersionProvider()),
      m_locator(runner, m_libraryRoot, m_homeDirectory, std::move(loginShell)) {}

std::string CodexMemoService::bundleAppVersion(const AppBundle& bundle) {
    return bundle.versionText();
}

// This is the same hash a MemoArtifact stores as sourceTranscriptHash, so the two can be compared.
std::string CodexMemoService::hash(std::string_view text) {
    return MemoArtifact::sourceTranscriptHashOf(text);
}

std::vector<fs::path> CodexMemoService::codexExecutableCandidates(const fs::path& homeDirectory) {
    return AgentToolLocator::executableCandidates(homeDirectory, "codex", kCodexFixedCandidates);
}

std::vector<fs::path> CodexMemoService::npmExecutableCandidates(const fs::path& homeDirectory) {
    return AgentToolLocator::npmExecutableCandidates(homeDirectory);
}

// The locator gives three outcomes: its own error is passed on, no match becomes codexNotFound,
// and a match gives the path.
std::expected<fs::path, MemoGenerationError>
CodexMemoService::locateCodexExecutable(std::stop_token stopToken) const {
    auto found = m_locator.locate("codex", kCodexFixedCandidates, std::move(stopToken));
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return std::unexpected(CodexMemoError::codexNotFound());
    }
    return **found;
}

// This mirrors locateCodexExecutable, but a missing npm is reported as an install error.
std::expected<fs::path, MemoHarnessInstallError>
CodexMemoService::locateNPMExecutable(std::stop_token stopToken) const {
    auto found = m_locator.locate("npm", AgentToolLocator::npmFixedCandidates(), std::move(stopToken));
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return std::unexpected(CodexInstallError::npmNotFound());
    }
    return **found;
}

std::vector<std::string> CodexMemoService::codexSupportPathEntries(const fs::path& executable) const {
    return AgentToolLocator::supportPathEntries(m_homeDirectory, executable);
}

ProcessEnvironment CodexMemoService::codexExecutionEnvironment(const fs::path& executable) const {
    return AgentToolLocator::executionEnvironment(m_homeDirectory, codexSupportPathEntries(executable));
}

// Only a failed run has its error lines singled out. sentTexts are the texts the run was given,
// passed on so they stay out of the diagnostic.
std::string CodexMemoService::diagnostic(const ProcessResult& result, std::string_view fallback,
                                         const std::vector<std::string_view>& sentTexts) {
    // Only a failed run has error lines worth more than what it printed as a whole.
    const auto tool =
        result.exitCode != 0 ? AgentRunDiagnostic::Tool::codex : AgentRunDiagnostic::Tool::other;
    return sanitized(AgentRunDiagnostic::text(result, tool, sentTexts), fallback);
}

// Each memo run gets its own folder named with kRunFolderPrefix.
std::expected<AgentRunFolder, FileSystemError> CodexMemoService::makeMemoRunDirectory() {
    return AgentRunFolder::create(kRunFolderPrefix);
}

// Shared by checkAvailability and checkReadiness: it runs "codex login status" and keeps the
// executable, the environment, the exit code, the full sanitised diagnostic and its first error
// line. A nonzero exit is not an error here; each caller decides what it means.
std::expected<CodexMemoService::LoginStatusRun, MemoGenerationError>
CodexMemoService::runLoginStatus(std::stop_token stopToken) const {
    auto codex = locateCodexExecutable(stopToken);
    if (!codex) {
        return std::unexpected(codex.error());
    }
    ProcessEnvironment environment = codexExecutionEnvironment(*codex);
    auto result = m_runner.run(*codex, {"login", "status"},
                               {.workingDirectory = m_libraryRoot,
                                .environment = environment,
                                .timeoutSeconds = kLoginStatusTimeoutSeconds},
                               std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    // The tool is chosen as in diagnostic(), so the first error line is taken from the same text,
    // before it is sanitised.
    const auto tool =
        result->exitCode != 0 ? AgentRunDiagnostic::Tool::codex : AgentRunDiagnostic::Tool::other;
    return LoginStatusRun{
        std::move(*codex), std::move(environment), result->exitCode,
        diagnostic(*result, kLoginStatusFallback),
        sanitized(AgentRunDiagnostic::firstErrorLine(AgentRunDiagnostic::text(*result, tool, {})),
                  kLoginStatusFallback)};
}

std::expected<CodexAvailability, MemoGenerationError>
CodexMemoService::checkAvailability(std::stop_token stopToken) const {
    auto run = runLoginStatus(std::move(stopToken));
    if (!run) {
        return std::unexpected(run.error());
    }
    // A nonzero exit from login status counts as signed out, and the diagnostic becomes the
    // detail.
    if (run->exitCode != 0) {
        return std::unexpected(CodexMemoError::notLoggedIn(run->diagnostic));
    }
    // The same executable and environment that passed the check are reused by generateMemo, and
    // the output of the check becomes loginStatus.
    return CodexAvailability{std::move(run->executable), std::move(run->environment),
                             std::move(run->diagnostic)};
}

// Every outcome maps to a status and nothing is thrown: codexNotFound gives cliMissing, any other
// failure gives unavailable, exit 0 gives ready, and any other exit gives notLoggedIn.
CodexReadiness CodexMemoService::checkReadiness(std::stop_token stopToken) const {
    auto run = runLoginStatus(std::move(stopToken));
    if (!run) {
        const auto* codexError = run.error().as<CodexMemoError>();
        if (codexError != nullptr && codexError->kind() == CodexMemoError::Case::codexNotFound) {
            return CodexReadiness{
                CodexReadiness::Status::cliMissing, std::nullopt, {}, std::string(kCodexNotFoundDetail)};
        }
        return CodexReadiness{CodexReadiness::Status::unavailable,
                              std::nullopt,
                              {},
                              sanitized(run.error().description(), kReadinessFallback)};
    }
    if (run->exitCode == 0) {
        return CodexReadiness{CodexReadiness::Status::ready, run->executable, run->diagnostic,
                              run->diagnostic};
    }
    // A row has room for one line: the one that says why.
    return CodexReadiness{CodexReadiness::Status::notLoggedIn, run->executable, run->diagnostic,
                          run->firstErrorLine};
}

// After a successful install, readiness is checked again, so the caller sees the state of the CLI
// just installed.
std::expected<CodexReadiness, MemoHarnessInstallError>
CodexMemoService::installCodexCLI(std::stop_token stopToken,
                                  const std::vector<std::string>& extraArguments) const {
    auto npm = locateNPMExecutable(stopToken);
    if (!npm) {
        return std::unexpected(npm.error());
    }
    std::vector<std::string> arguments{"i", "-g", std::string(kNPMPackage)};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // npm's own folder leads the PATH, so the node next to it runs the install.
    auto result = m_runner.run(*npm, arguments,
                               {.workingDirectory = m_libraryRoot,
                                .environment = codexExecutionEnvironment(*npm),
                                .timeoutSeconds = kInstallTimeoutSeconds},
                               stopToken);
    if (!result) {
        return std::unexpected(result.error());
    }
    // The install diagnostic uses Tool::other even on failure, so npm's whole output is kept.
    if (result->exitCode != 0) {
        return std::unexpected(CodexInstallError::installationFailed(sanitized(
            AgentRunDiagnostic::text(*result, AgentRunDiagnostic::Tool::other, {}), kInstallFallback)));
    }
    return checkReadiness(std::move(stopToken));
}

// npm is asked from the library root, the same working directory the install uses.
NpmInstallPlan CodexMemoService::npmInstallPlan(std::stop_token stopToken) const {
    return NpmInstallPlan::query(m_runner, m_locator, m_libraryRoot, std::move(stopToken));
}

std::expected<std::vector<CodexModelOption>, MemoGenerationError>
CodexMemoService::availableModels(std::stop_token stopToken) const {
    auto codex = locateCodexExecutable(stopToken);
    if (!codex) {
        return std::unexpected(codex.error());
    }
    // The catalog is large and grows with every model; a cut-off catalog would not read at all.
    auto result = m_runner.run(*codex, {"debug", "models"},
                               {.workingDirectory = m_libraryRoot,
                                .environment = codexExecutionEnvironment(*codex),
                                .timeoutSeconds = kModelCatalogTimeoutSeconds,
                                .outputLimitBytes = kModelCatalogOutputLimitBytes},
                               std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        return std::unexpected(
            CodexMemoError::modelCatalogUnavailable(diagnostic(*result, kCatalogRunFallback)));
    }
    // Truncation is checked after the exit code, so a failed run reports its own diagnostic first.
    if (result->stdoutTruncated) {
        // A cut-off catalog would only read as broken JSON, which hides why.
        return std::unexpected(CodexMemoError::modelCatalogUnavailable(std::string(kOversizeCatalogDetail)));
    }
    auto options = parseModelCatalog(result->stdout);
    if (!options) {
        return std::unexpected(CodexMemoError::modelCatalogUnavailable(
            sanitized(options.error().description(), kUnreadableCatalogFallback)));
    }
    return std::move(*options);
}

// Parses the whole catalog first; any entry missing a required key fails it. Only then are the
// entries filtered.
std::expected<std::vector<CodexModelOption>, JsonDecodingError>
CodexMemoService::parseModelCatalog(std::string_view text) {
    auto json = JsonReader::parse(text);
    if (!json) {
        return std::unexpected(json.error());
    }
    JsonReader reader(*json);
    const auto models = reader.recordList<RawCodexModel>("models");
    if (reader.failed()) {
        return std::unexpected(*reader.error());
    }

    std::vector<CodexModelOption> options;
    std::set<std::string> seenSlugs; // canonical compositions: equivalent spellings are one slug
    // The visibility test comes before the insert, so a hidden "gpt-5" does not block a later
    // listed "gpt-5". A listed " gpt-5" trims to the same slug as an earlier listed one and is
    // skipped.
    for (const auto& model : models) {
        std::string slug = UnicodeText::trimmed(model.slug);
        // Only listed entries count, and only they block a later entry with the same slug.
        if (slug.empty() || model.visibility != "list" ||
            !seenSlugs.insert(CanonicalText::composed(slug)).second) {
            continue;
        }
        // A description that is blank after trimming becomes none.
        std::optional<std::string> description;
        if (model.description) {
            std::string trimmed = UnicodeText::trimmed(*model.description);
            if (!trimmed.empty()) {
                description = std::move(trimmed);
            }
        }
        std::string displayName = normalizedModelDisplayName(model.displayName, slug);
        options.push_back(CodexModelOption{std::move(slug), std::move(displayName), std::move(description)});
    }
    return options;
}

// Capitalises the known words, ignoring their case: "gpt-5-codex-mini" becomes "GPT-5-Codex-Mini",
// and other words are kept as written. An empty or blank display name falls back to the slug.
std::string CodexMemoService::normalizedModelDisplayName(std::string_view displayName,
                                                         std::string_view fallbackSlug) {
    std::string text = UnicodeText::trimmed(displayName);
    if (text.empty()) {
        text = std::string(fallbackSlug);
    }
    // Words sit between hyphens and spaces; every separator stays exactly where it was.
    std::string out;
    std::size_t wordStart = 0;
    // Appends text[wordStart, end) with known words replaced. Two separators in a row give an
    // empty word, which appends nothing.
    auto flushWord = [&](std::size_t end) {
        const std::string_view word = std::string_view(text).substr(wordStart, end - wordStart);
        std::string lower(word);
        // Only ASCII letters are lowered, so a word with other letters never matches a known word.
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (lower == "gpt") {
            out += "GPT";
        } else if (lower == "codex") {
            out += "Codex";
        } else if (lower == "mini") {
            out += "Mini";
        } else if (lower == "spark") {
            out += "Spark";
        } else {
            out += word;
        }
    };
    // The scan is byte by byte; '-' and ' ' are ASCII, so they never occur inside a multibyte
    // UTF-8 sequence.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-' || text[i] == ' ') {
            flushWord(i);
            out += text[i];
            wordStart = i + 1;
        }
    }
    flushWord(text.size());
    return out;
}

// The lines are joined with newlines, and the empty entry gives a blank line. A missing language
// hint reads "auto", and the speakers are joined by ", ".
std::string CodexMemoService::memoPrompt(const CodexMemoRequest& request) {
    const std::string lines[] = {
        "You are generating a structured meeting memo for a personal macOS voice memo app.",
        "Use the structured JSON request provided on stdin. Preserve useful details, but do not invent "
        "facts.",
        "Return only JSON matching the requested output schema.",
        "Set suggestedTitle to a concise, filesystem-friendly title for this recording. Do not include dates "
        "or "
        "timestamps; the app will add them.",
        "Set tags to short reusable search/filter labels, not full sentences.",
        "",
        "Request metadata:",
        "- App version: " + request.appVersion,
        "- Language hint: " + request.languageHint.value_or("auto"),
        "- Speakers: " + joined(request.speakerMap, ", "),
        "- Transcript format: JSON array of segments with start, end, speakerLabel, and text fields",
    };
    return joined(std::vector<std::string>(std::begin(lines), std::end(lines)), "\n");
}

// The sign-in check comes first, so a missing or signed-out CLI fails before any folder or file is
// written.
std::expected<MemoArtifact, MemoGenerationError>
CodexMemoService::generateMemo(const TranscriptDocument& transcript, const std::string& modelId,
                               std::stop_token stopToken) {
    auto availability = checkAvailability(stopToken);
    if (!availability) {
        return std::unexpected(availability.error());
    }

    auto runFolder = makeMemoRunDirectory();
    if (!runFolder) {
        return std::unexpected(runFolder.error());
    }
    // The schema file's path is passed below through --output-schema.
    const auto schemaFile = runFolder->writeFile(kSchemaFileName, codexMemoJSONSchema);
    if (!schemaFile) {
        return std::unexpected(schemaFile.error());
    }

    // An empty or all-space model id uses defaultMemoModelID.
    std::string model = UnicodeText::trimmed(modelId);
    if (model.empty()) {
        model = defaultMemoModelID;
    }

    // The plain text is taken from the same transcript the request describes; its hash is stamped
    // on the memo at the end.
    const std::string plainText = transcript.plainText();
    const CodexMemoRequest request = CodexMemoRequest::forTranscript(transcript, m_appVersionProvider());
    // An encoding failure is returned as a JsonEncodingError.
    auto requestText = JsonWriter::compact(request.toJson());
    if (!requestText) {
        return std::unexpected(requestText.error());
    }

    const std::string prompt = memoPrompt(request);
    // The request goes on stdin, and the prompt is the last argument. The run folder is both the
    // working directory and the --cd target.
    const std::vector<std::string> arguments = {
        "exec",
        "--model",
        model,
        "-c",
        "model_reasoning_effort=\"medium\"",
        "--ephemeral",
        "--skip-git-repo-check",
        "--sandbox",
        "workspace-write",
        "--cd",
        runFolder->path().string(),
        "--output-schema",
        schemaFile->string(),
        prompt,
    };
    // This uses the executable and environment from the sign-in check, so the same codex that
    // reported being signed in writes the memo.
    auto result = m_runner.run(availability->executableURL, arguments,
                               {.input = *requestText,
                                .workingDirectory = runFolder->path(),
                                .environment = availability->environment,
                                .timeoutSeconds = kMemoTimeoutSeconds},
                               std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        // The CLI echoes the prompt and the request; neither belongs in an error.
        return std::unexpected(
            CodexMemoError::executionFailed(diagnostic(*result, kMemoRunFallback, {*requestText, prompt})));
    }

    // The answer must be the one memo object, with nothing but white space around it.
    auto json = JsonReader::parse(UnicodeText::trimmed(result->stdout));
    // A parse failure and a schema mismatch are both reported as invalidJSON.
    std::expected<CodexMemoResponse, JsonDecodingError> response =
        json ? CodexMemoResponse::fromJson(*json) : std::unexpected(json.error());
    if (!response) {
        return std::unexpected(
            CodexMemoError::invalidJSON(sanitized(response.error().description(), kInvalidAnswerFallback)));
    }

    // generatedAt is the time after the run finished, not when it started.
    return std::move(*response).intoMemo(plainText, std::chrono::system_clock::now(), MemoHarness::codex);
}

} // namespace vz
