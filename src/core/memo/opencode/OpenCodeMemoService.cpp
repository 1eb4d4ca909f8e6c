/*
 * Drives the OpenCode CLI for the memo feature: finding its program, judging readiness from its
 * credential and model listings, installing it with npm, listing models and writing a memo from a
 * transcript. Operations find opencode or npm through AgentToolLocator and run it through the
 * injected runner, with an environment built from the home folder and the tool's support folders.
 * Listings run in the library root. A memo run gets a new run folder holding the request JSON, and
 * its output is searched for exactly one memo answer. Runs on a home whose tool database does not
 * exist yet take turns process-wide through FirstRunTurn, and a run that fails on the database
 * gets one more go.
 */
#include "core/memo/opencode/OpenCodeMemoService.h"

#include "core/memo/AgentRunDiagnostic.h"
#include "core/memo/AgentToolLocator.h"
#include "core/memo/CodexMemoRequest.h"
#include "core/text/UnicodeText.h"
#include "core/json/JsonWriter.h"
#include "core/memo/opencode/OpenCodeOutputParsing.h"
#include "core/text/UserFacingDiagnostics.h"
#include "core/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>
#include <set>
#include <system_error>
#include <unordered_set>

namespace vz {
namespace {

// The fixed instruction passed as the message argument of every memo run; the request itself
// reaches the tool as the file named after --file, so no transcript text goes into this argument.
constexpr std::string_view kPrompt =
    "You are generating a structured meeting memo for a personal macOS voice memo app.\n"
    "Use the attached JSON request file. Preserve useful details, but do not invent facts.\n"
    "Return exactly one JSON object matching CodexMemoResponse v1.\n"
    "Do not wrap the object in Markdown.\n"
    "Set suggestedTitle to a concise, filesystem-friendly title for this recording. Do not include dates or "
    "timestamps; the app will add them.\n"
    "Set tags to short reusable search/filter labels, not full sentences.\n"
    "\n"
    "Required JSON keys:\n"
    "suggestedTitle, summary, bulletPoints, topics, actionItems, decisions, questions, tags";
// Stops the build whenever the prompt text changes length, so any edit to the prompt must also
// update this count.
static_assert(kPrompt.size() == 580);

// Places checked for the opencode program, handed to the locator together with the tool name; the
// first six are relative paths, the last two absolute.
constexpr std::array<std::string_view, 8> kOpenCodeFixedCandidates{
    ".opencode/bin/opencode",     ".local/bin/opencode",     ".volta/bin/opencode",
    ".bun/bin/opencode",          ".nodenv/shims/opencode",  ".nvm/current/bin/opencode",
    "/opt/homebrew/bin/opencode", "/usr/local/bin/opencode",
};

// OpenCode runs also see the folder its own installer uses.
constexpr std::array<std::string_view, 1> kOpenCodeExtraPathEntries{".opencode/bin"};

// The two messages of an invalidJSON failure from decodeMemoResponse: no candidate decoded as an
// answer, or more than one distinct answer did.
constexpr std::string_view kNoAnswer = "Output did not contain a CodexMemoResponse object.";
constexpr std::string_view kSeveralAnswers = "Output contained multiple CodexMemoResponse candidates.";

// Reads the description from whichever alternative the failure holds; both error types provide
// description().
std::string describe(const std::variant<OpenCodeMemoError, ProcessRunnerError>& failure) {
    return std::visit([](const auto& error) { return error.description(); }, failure);
}

// Converts either step failure into the generic memo error; both alternatives convert to
// MemoGenerationError.
MemoGenerationError
asMemoGenerationError(const std::variant<OpenCodeMemoError, ProcessRunnerError>& failure) {
    return std::visit([](const auto& error) { return MemoGenerationError(error); }, failure);
}

// A memo answer read from one candidate text; the reason a candidate does not read is not kept.
std::optional<CodexMemoResponse> decodeCandidate(std::string_view candidate) {
    // Parsing without exceptions gives a discarded value on malformed JSON, so a bad candidate
    // costs no throw.
    const nlohmann::json document = nlohmann::json::parse(candidate.begin(), candidate.end(), nullptr,
                                                          /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return std::nullopt;
    }
    // Well-formed JSON that fromJson does not accept as a response is dropped as well.
    auto response = CodexMemoResponse::fromJson(document);
    if (!response) {
        return std::nullopt;
    }
    return std::move(*response);
}

// Whether the tool has made its database under this home yet. Its runs get no XDG_DATA_HOME, so
// it keeps its data in the default folder: "opencode.db", or "opencode-<channel>.db" for its other
// release channels.
bool databaseExists(const std::filesystem::path& homeDirectory) {
    // A missing or unreadable folder sets the error and ends the loop at once with false; so does
    // an error while advancing.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(homeDirectory / ".local/share/opencode", error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Matches both the default name and channel names such as opencode-dev.db; an error from
        // is_regular_file counts as no match and also ends the scan.
        if (name.starts_with("opencode") && name.ends_with(".db") && entry->is_regular_file(error)) {
            return true;
        }
    }
    return false;
}

// A run of the tool on a home without its database, taken in turn with every other such run of
// this process, whoever asks and on whatever thread: the first run creates the database, and two
// first runs at once may both fail on it. While one is under way every other run waits for its
// end, also once the database file is there (the tool makes the file before its tables); after it
// a run takes a turn only if the database is still missing.
class FirstRunTurn {
public:
    // The gate is one for the whole process, not one per home, so while any run holds it, runs on
    // every home wait. Example: two threads on a fresh home; the first claims the turn, the second
    // waits until the first's destructor clears taken, then checks the folder again, and if the
    // database now exists it goes on without holding a turn.
    FirstRunTurn(const std::filesystem::path& homeDirectory, std::stop_token stopToken) {
        Gate& gate = Gate::shared();
        std::unique_lock lock(gate.mutex);
        // A stopped wait goes on without a turn; its run ends at once on the same token.
        if (gate.freed.wait(lock, stopToken, [&gate] { return !gate.taken; }) &&
            !databaseExists(homeDirectory)) {
            gate.taken = true;
            m_held = true;
        }
    }
    // Only a holder releases: it clears the flag under the lock, then wakes every waiter so each
    // checks the database for itself.
    ~FirstRunTurn() {
        if (!m_held) {
            return;
        }
        Gate& gate = Gate::shared();
        {
            const std::lock_guard lock(gate.mutex);
            gate.taken = false;
        }
        gate.freed.notify_all();
    }
    // Not copyable, so a held turn is released exactly once.
    FirstRunTurn(const FirstRunTurn&) = delete;
    FirstRunTurn& operator=(const FirstRunTurn&) = delete;

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable_any freed;
        bool taken = false;

        // A function-local static is created once, on first use, with thread-safe initialisation,
        // and is shared by every turn in the process.
        static Gate& shared() {
            static Gate gate;
            return gate;
        }
    };

    // True only while this object holds the gate; it decides whether the destructor releases it.
    bool m_held = false;
};

} // namespace

// Gives the class constant the same prompt text that every memo run sends.
const std::string_view OpenCodeMemoService::kMemoPrompt = kPrompt;

// The library root is read from the store once, here, so fileStore must not be null; an empty
// version provider is replaced by the bundle's default provider.
OpenCodeMemoService::OpenCodeMemoService(ProcessRunning& runner, std::shared_ptr<const FileStore> fileStore,
                                         std::filesystem::path homeDirectory,
                                         AppVersionProvider appVersionProvider,
                                         std::optional<std::filesystem::path> loginShell)
    : m_runner(runner), m_fileStore(std::move(fileStore)), m_libraryRoot(m_fileStore->rootDirectory()),
      m_homeDirectory(std::move(homeDirectory)),
      m_appVersionProvider(appVersionProvider ? std::move(appVersionProvider)
                                              : AppBundle::defaultVersionProvider()),
      m_loginShell(std::move(loginShell)) {}

// --- lookup and environment ----------------------------------------------------------------

std::vector<std::filesystem::path>
OpenCodeMemoService::openCodeExecutableCandidates(const std::filesystem::path& homeDirectory) {
    // Builds the candidate list from the same fixed places that locateOpenCodeExecutable hands to
    // the locator.
    return AgentToolLocator::executableCandidates(homeDirectory, "opencode", kOpenCodeFixedCandidates);
}

// Three outcomes: a failure of the lookup itself passes through, a lookup that finds nothing
// becomes opencodeNotFound, and a found path is returned.
std::expected<std::filesystem::path, OpenCodeMemoService::StepFailure>
OpenCodeMemoService::locateOpenCodeExecutable(std::stop_token stopToken) const {
    const AgentToolLocator locator(m_runner, m_libraryRoot, m_homeDirectory, m_loginShell);
    auto found = locator.locate("opencode", kOpenCodeFixedCandidates, stopToken);
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return std::unexpected(OpenCodeMemoError::opencodeNotFound());
    }
    return std::move(**found);
}

// Same shape as the opencode lookup but with npm's fixed places; a missing npm becomes
// npmNotFound, which converts into MemoHarnessInstallError.
std::expected<std::filesystem::path, MemoHarnessInstallError>
OpenCodeMemoService::locateNPMExecutable(std::stop_token stopToken) const {
    const AgentToolLocator locator(m_runner, m_libraryRoot, m_homeDirectory, m_loginShell);
    auto found = locator.locate("npm", AgentToolLocator::npmFixedCandidates(), stopToken);
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return std::unexpected(OpenCodeInstallError::npmNotFound());
    }
    return std::move(**found);
}

// Built from the home folder plus the support path entries for this executable and the tool's
// installer folder; npm installs get their environment from this method too, keyed to npm's
// location.
ProcessEnvironment
OpenCodeMemoService::openCodeExecutionEnvironment(const std::filesystem::path& executable) const {
    return AgentToolLocator::executionEnvironment(
        m_homeDirectory,
        AgentToolLocator::supportPathEntries(m_homeDirectory, executable, kOpenCodeExtraPathEntries));
}

// --- display detail ------------------------------------------------------------------------

namespace {

// Steps 1 to 4 of the detail rule: line feeds and tabs stay; every other control character goes,
// and a CR LF pair goes as a whole (it is one character), so lines it separated run together.
std::string withoutControlCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Example: "a\r\nb" becomes "ab", because the pair is dropped whole; a lone CR is dropped
        // as an ordinary control character.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        // The cast keeps bytes of UTF-8 sequences, which are negative as signed char, from being
        // taken for controls; DEL (0x7F) is kept.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
            continue;
        }
        kept.push_back(c);
    }
    // Colour-code remnants are stripped after trimming; if that leaves nothing, the trimmed text
    // is kept instead, so a text made only of remnants is not emptied.
    std::string trimmed = UnicodeText::trimmed(kept);
    std::string withoutColours = OpenCodeOutputParsing::withoutColourCodeRemnants(trimmed);
    return withoutColours.empty() ? trimmed : withoutColours;
}

} // namespace

// Full-text form used for error details: the text loses its control characters and colour remnants
// first, then goes to the shared sanitiser with the fallback and the display limit.
std::string OpenCodeMemoService::sanitizedProcessDetail(std::string_view text, std::string_view fallback) {
    return UserFacingDiagnostics::sanitizeExternalProcessOutput(withoutControlCharacters(text), fallback,
                                                                UserFacingDiagnostics::kDisplayLimit);
}

// Same cleaning, but only the first error line of the cleaned text reaches the sanitiser; listing
// failures use this form when asked for DetailForm::firstErrorLine.
std::string OpenCodeMemoService::sanitizedFirstErrorLine(std::string_view text, std::string_view fallback) {
    return UserFacingDiagnostics::sanitizeExternalProcessOutput(
        AgentRunDiagnostic::firstErrorLine(withoutControlCharacters(text)), fallback,
        UserFacingDiagnostics::kDisplayLimit);
}

// --- listings ------------------------------------------------------------------------------

std::vector<OpenCodeCredential> OpenCodeMemoService::parseCredentials(std::string_view listing) {
    // Each line the parser recognises as a credential gives one entry, in listing order; other
    // lines are skipped, duplicates are kept, and an empty listing gives an empty list.
    std::vector<OpenCodeCredential> credentials;
    const std::string text = OpenCodeOutputParsing::sanitizedForParsing(listing);
    for (const std::string_view line : OpenCodeOutputParsing::lines(text)) {
        if (auto name = OpenCodeOutputParsing::credentialName(line)) {
            credentials.push_back({OpenCodeOutputParsing::providerID(*name), std::move(*name)});
        }
    }
    return credentials;
}

// Keeps each valid model slug once, in listing order, filtered by provider. Example: with
// credentials for providers a and b, and slugs of providers a, c and opencode where the a slug is
// listed twice, the result is the a slug once and the opencode slug; c has no credential.
std::vector<CodexModelOption>
OpenCodeMemoService::parseModelCatalog(std::string_view listing,
                                       const std::vector<OpenCodeCredential>& credentials) {
    std::set<std::string, std::less<>> allowedProviders;
    for (const auto& credential : credentials) {
        allowedProviders.insert(credential.providerID);
    }
    std::vector<CodexModelOption> models;
    std::set<std::string, std::less<>> accepted;
    const std::string text = OpenCodeOutputParsing::sanitizedForParsing(listing);
    for (const std::string_view rawLine : OpenCodeOutputParsing::lines(text)) {
        const std::string_view line = UnicodeText::trimmedView(rawLine);
        // Lines are trimmed before the test, and duplicates are found by the exact trimmed text,
        // so extra spaces around a slug do not make a second entry.
        if (!OpenCodeOutputParsing::isOpenCodeModelSlug(line) || accepted.contains(line)) {
            continue;
        }
        // Relies on every line that passed isOpenCodeModelSlug having a provider part; the result
        // of the split is not checked.
        const std::string_view provider = OpenCodeOutputParsing::splitModelSlug(line)->first;
        // Without any credential every model is offered; OpenCode's own models need none.
        if (!allowedProviders.empty() && !allowedProviders.contains(provider) && provider != "opencode") {
            continue;
        }
        accepted.emplace(line);
        // The display name is derived from the slug; this listing provides no description.
        models.push_back(
            {std::string(line), OpenCodeOutputParsing::openCodeModelDisplayName(line), std::nullopt});
    }
    return models;
}

// Holds a first-run turn until the run returns, so within this process a listing on a home without
// the database never overlaps another run; each listing has its own arguments and timeout and runs
// in the library root.
std::expected<ProcessResult, ProcessRunnerError>
OpenCodeMemoService::runListing(Listing listing, const std::filesystem::path& executable,
                                const ProcessEnvironment& environment, std::stop_token stopToken) const {
    const FirstRunTurn turn(m_homeDirectory, stopToken);
    if (listing == Listing::credentials) {
        return m_runner.run(executable, {"auth", "list"},
                            {.workingDirectory = m_libraryRoot,
                             .environment = environment,
                             .timeoutSeconds = kCredentialListingTimeoutSeconds},
                            std::move(stopToken));
    }
    return m_runner.run(executable, {"models"},
                        {.workingDirectory = m_libraryRoot,
                         .environment = environment,
                         .timeoutSeconds = kModelListingTimeoutSeconds},
                        std::move(stopToken));
}

// Runner failures pass through. A non-zero exit becomes modelCatalogUnavailable, for the
// credential listing too, with a detail in the requested form. Only a zero exit gives a result,
// which is the standard output; standard error is then dropped.
std::expected<std::string, OpenCodeMemoService::StepFailure>
OpenCodeMemoService::listingOutput(Listing listing, std::expected<ProcessResult, ProcessRunnerError> run,
                                   DetailForm form) {
    if (!run) {
        return std::unexpected(run.error());
    }
    if (run->exitCode != 0) {
        const std::string_view fallback = listing == Listing::credentials
                                              ? "OpenCode credentials could not be checked."
                                              : "OpenCode exited without usable model catalog diagnostics.";
        const std::string printed = AgentRunDiagnostic::text(*run, AgentRunDiagnostic::Tool::other, {});
        return std::unexpected(OpenCodeMemoError::modelCatalogUnavailable(
            form == DetailForm::firstErrorLine ? sanitizedFirstErrorLine(printed, fallback)
                                               : sanitizedProcessDetail(printed, fallback)));
    }
    return std::move(run->stdout);
}

// Searches standard error, then standard output, lower-cased ASCII-wise, for the tool's
// database-contention messages. Only failed runs qualify, so a zero exit that prints these words
// does not count. Example: exit 1 with "SQLITE_BUSY: database is locked" on standard error gives
// true.
bool OpenCodeMemoService::failedOnItsDatabase(const std::expected<ProcessResult, ProcessRunnerError>& run) {
    if (!run || run->exitCode == 0) {
        return false;
    }
    for (const std::string* printed : {&run->stderr, &run->stdout}) {
        std::string lower = *printed;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        for (const std::string_view sign : {"database is locked", "sqlite_busy", "failed query:"}) {
            if (lower.find(sign) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// Wrapper over the database-folder check; credentialsAndModelListing uses it to choose between the
// serial path and the parallel path.
bool OpenCodeMemoService::hasDatabase(const std::filesystem::path& homeDirectory) {
    return databaseExists(homeDirectory);
}

// At most two runs: the second only when the first failed with a database message, and its result
// is returned whatever it is. Each run takes its own first-run turn.
std::expected<ProcessResult, ProcessRunnerError>
OpenCodeMemoService::runListingWithRetry(Listing listing, const std::filesystem::path& executable,
                                         const ProcessEnvironment& environment,
                                         std::stop_token stopToken) const {
    auto run = runListing(listing, executable, environment, stopToken);
    if (failedOnItsDatabase(run)) {
        run = runListing(listing, executable, environment, stopToken);
    }
    return run;
}

// Gives the parsed credentials together with the raw model listing. A credential failure is
// reported before a model failure, and on the serial path a failed credential listing means the
// model listing never runs.
std::expected<std::pair<std::vector<OpenCodeCredential>, std::string>, OpenCodeMemoService::StepFailure>
OpenCodeMemoService::credentialsAndModelListing(const std::filesystem::path& executable,
                                                std::stop_token stopToken, DetailForm form) const {
    const ProcessEnvironment environment = openCodeExecutionEnvironment(executable);
    // Both start default-constructed; a models result that never ran is never read, because the
    // credential failure returns first.
    std::expected<ProcessResult, ProcessRunnerError> credentialsRun;
    std::expected<ProcessResult, ProcessRunnerError> modelsRun;
    if (!hasDatabase(m_homeDirectory)) {
        // The first run of the tool creates its database; two first runs at once both try to and
        // may both fail. One after the other, the second finds the database made. A run of
        // another process may still collide with ours: that failure gets one more go.
        credentialsRun = runListingWithRetry(Listing::credentials, executable, environment, stopToken);
        if (credentialsRun && credentialsRun->exitCode == 0) {
            modelsRun = runListingWithRetry(Listing::models, executable, environment, stopToken);
        }
    } else {
        // Each listing starts the tool afresh, which takes seconds; both run at once. A failed
        // credential listing decides the answer, so the model listing is then stopped.
        std::stop_source modelsStop;
        // Links the caller's token to the models-only source, so a stop from the caller reaches
        // both runs while modelsStop can stop the model listing alone.
        const std::stop_callback forward(stopToken, [&modelsStop] { modelsStop.request_stop(); });
        // The task captures locals by reference; every exit below waits on the future or gets it
        // first, and a std::async future would block in its destructor anyway, so the locals
        // outlive the task.
        auto pending = std::async(std::launch::async, [&, token = modelsStop.get_token()] {
            return runListing(Listing::models, executable, environment, token);
        });
        credentialsRun = runListing(Listing::credentials, executable, environment, stopToken);
        // A database failure is not final here: it is retried only after the model run has ended,
        // so the two runs do not collide again.
        const bool credentialsRetry = failedOnItsDatabase(credentialsRun);
        if (!credentialsRetry && (!credentialsRun || credentialsRun->exitCode != 0)) {
            modelsStop.request_stop();
            pending.wait();
            // listingOutput always returns an error for a run that failed or exited non-zero, so
            // reading error() is well-defined; the wait above keeps the task from outliving the
            // locals it uses.
            return std::unexpected(
                listingOutput(Listing::credentials, std::move(credentialsRun), form).error());
        }
        modelsRun = pending.get();
        // A new version of the tool sets up its database on its first run, and two such runs can
        // still collide: each that failed on it gets one more go once the other has ended.
        if (credentialsRetry) {
            // The retry of the credential listing happens without any further check; if it fails
            // again, for any reason, the failure is returned below.
            credentialsRun = runListing(Listing::credentials, executable, environment, stopToken);
        }
        // The model listing is retried only once the credentials have succeeded, since otherwise
        // the credential error would be returned anyway.
        if (failedOnItsDatabase(modelsRun) && credentialsRun && credentialsRun->exitCode == 0) {
            modelsRun = runListing(Listing::models, executable, environment, stopToken);
        }
    }
    // Credential errors take precedence: a failed model listing is reported only when the
    // credentials were listed without error.
    auto credentials = listingOutput(Listing::credentials, std::move(credentialsRun), form);
    if (!credentials) {
        return std::unexpected(credentials.error());
    }
    auto models = listingOutput(Listing::models, std::move(modelsRun), form);
    if (!models) {
        return std::unexpected(models.error());
    }
    // Only the credentials are parsed here; the model listing stays raw because filtering it needs
    // these credentials.
    return std::pair{parseCredentials(*credentials), std::move(*models)};
}

// --- readiness, install, model list ----------------------------------------------------------

std::expected<OpenCodeReadiness, OpenCodeMemoService::StepFailure>
OpenCodeMemoService::readinessSteps(std::stop_token stopToken) const {
    // Any failure of the lookup or the listings goes back to checkReadiness, which turns it into a
    // status.
    auto executable = locateOpenCodeExecutable(stopToken);
    if (!executable) {
        return std::unexpected(executable.error());
    }
    // Listing failures here carry only the first error line of the tool's output.
    auto listings = credentialsAndModelListing(*executable, stopToken, DetailForm::firstErrorLine);
    if (!listings) {
        return std::unexpected(listings.error());
    }
    const auto& [credentials, listing] = *listings;
    const auto models = parseModelCatalog(listing, credentials);

    OpenCodeReadiness readiness;
    readiness.executableURL = *executable;
    // No credentials means no provider filtering, so every listed model counts. Example: no
    // credentials and three models gives ready with 3; no credentials and no models gives
    // notAuthenticated; credentials but no usable models gives unavailable.
    if (credentials.empty() && models.empty()) {
        readiness.status = OpenCodeReadiness::Status::notAuthenticated;
        readiness.detail = "OpenCode is installed, but no authenticated providers were found.";
        return readiness;
    }
    for (const auto& credential : credentials) {
        readiness.credentialProviders.push_back(credential.displayName);
    }
    if (models.empty()) {
        readiness.status = OpenCodeReadiness::Status::unavailable;
        readiness.detail = "OpenCode is installed, but no usable models were reported.";
        return readiness;
    }
    readiness.status = OpenCodeReadiness::Status::ready;
    // The model count is set only on the ready path.
    readiness.modelCount = static_cast<std::int64_t>(models.size());
    readiness.detail = "OpenCode is ready with " + std::to_string(models.size()) + " available models.";
    return readiness;
}

// Never fails: opencodeNotFound becomes cliMissing with a fixed sentence, and every other failure,
// runner errors included, becomes unavailable with the error's description cleaned in full form.
OpenCodeReadiness OpenCodeMemoService::checkReadiness(std::stop_token stopToken) const {
    auto readiness = readinessSteps(stopToken);
    if (readiness) {
        return std::move(*readiness);
    }
    OpenCodeReadiness failed;
    const auto* memoError = std::get_if<OpenCodeMemoError>(&readiness.error());
    if (memoError != nullptr && memoError->kind() == OpenCodeMemoError::Case::opencodeNotFound) {
        failed.status = OpenCodeReadiness::Status::cliMissing;
        failed.detail = "OpenCode CLI was not found.";
    } else {
        failed.status = OpenCodeReadiness::Status::unavailable;
        failed.detail =
            sanitizedProcessDetail(describe(readiness.error()), "OpenCode readiness could not be checked.");
    }
    return failed;
}

std::expected<OpenCodeReadiness, MemoHarnessInstallError>
OpenCodeMemoService::installOpenCodeCLI(std::stop_token stopToken,
                                        const std::vector<std::string>& extraArguments) const {
    // A missing npm, or a runner failure while looking for it, ends the install before anything
    // runs.
    auto npm = locateNPMExecutable(stopToken);
    if (!npm) {
        return std::unexpected(npm.error());
    }
    const ProcessEnvironment environment = openCodeExecutionEnvironment(*npm);
    std::vector<std::string> arguments{"i", "-g", std::string(kNPMPackage)};
    // Extra arguments follow the package name; for example {"--prefix", dir} gives i -g <package>
    // --prefix dir.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    auto result = m_runner.run(*npm, arguments,
                               {.workingDirectory = m_libraryRoot,
                                .environment = environment,
                                .timeoutSeconds = kInstallTimeoutSeconds},
                               stopToken);
    // A runner failure or a non-zero npm exit fails the install; otherwise the result is a fresh
    // readiness check, which may still report a status other than ready.
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        // npm's output is cleaned in full form, with the fixed sentence passed as the sanitiser's
        // fallback.
        return std::unexpected(OpenCodeInstallError::installationFailed(
            sanitizedProcessDetail(AgentRunDiagnostic::text(*result, AgentRunDiagnostic::Tool::other, {}),
                                   "npm exited without usable diagnostics.")));
    }
    return checkReadiness(stopToken);
}

// Builds a locator the same way the lookups do and lets NpmInstallPlan run its query through the
// runner in the library root.
NpmInstallPlan OpenCodeMemoService::npmInstallPlan(std::stop_token stopToken) const {
    const AgentToolLocator locator(m_runner, m_libraryRoot, m_homeDirectory, m_loginShell);
    return NpmInstallPlan::query(m_runner, locator, m_libraryRoot, std::move(stopToken));
}

// Same lookup and listings as readiness, but an empty filtered catalog is an error here rather
// than a status, and every failure is converted to MemoGenerationError.
std::expected<std::vector<CodexModelOption>, MemoGenerationError>
OpenCodeMemoService::availableModels(std::stop_token stopToken) const {
    auto executable = locateOpenCodeExecutable(stopToken);
    if (!executable) {
        return std::unexpected(asMemoGenerationError(executable.error()));
    }
    auto listings = credentialsAndModelListing(*executable, stopToken, DetailForm::firstErrorLine);
    if (!listings) {
        return std::unexpected(asMemoGenerationError(listings.error()));
    }
    auto models = parseModelCatalog(listings->second, listings->first);
    if (models.empty()) {
        return std::unexpected(
            OpenCodeMemoError::modelCatalogUnavailable("OpenCode returned no usable models."));
    }
    return models;
}

// --- memo generation -----------------------------------------------------------------------

std::expected<AgentRunFolder, FileSystemError> OpenCodeMemoService::createOpenCodeRunDirectory() {
    return AgentRunFolder::create(kRunFolderPrefix);
}

// Steps in order: locate opencode, build the request, make a run folder, write the request JSON
// into it, run the tool with the prompt and the file attached, then decode exactly one answer from
// its standard output and turn it into a memo. The first step that fails ends the call with its
// error.
std::expected<MemoArtifact, MemoGenerationError>
OpenCodeMemoService::generateMemo(const TranscriptDocument& transcript, const std::string& modelID,
                                  std::stop_token stopToken) {
    auto executable = locateOpenCodeExecutable(stopToken);
    if (!executable) {
        return std::unexpected(asMemoGenerationError(executable.error()));
    }
    const ProcessEnvironment environment = openCodeExecutionEnvironment(*executable);

    // The plain text is taken here because the memo is built from it after the run.
    const std::string plainText = transcript.plainText();
    const CodexMemoRequest request = CodexMemoRequest::forTranscript(transcript, m_appVersionProvider());

    auto runFolder = createOpenCodeRunDirectory();
    if (!runFolder) {
        return std::unexpected(runFolder.error());
    }

    // The encoded request is kept so it can be passed to the diagnostic as a sent text and left
    // out of any error detail.
    auto encoded = JsonWriter::compact(request.toJson());
    if (!encoded) {
        return std::unexpected(encoded.error());
    }
    // The file name joins the run-folder prefix with a fresh UUID; the path writeFile returns is
    // what --file receives.
    const auto requestFile =
        runFolder->writeFile(std::string(kRunFolderPrefix) + Uuid::generate().toString() + ".json", *encoded);
    if (!requestFile) {
        return std::unexpected(requestFile.error());
    }

    std::vector<std::string> arguments{"run",
                                       "--format",
                                       "json",
                                       "--title",
                                       std::string(kSessionTitle),
                                       "--dir",
                                       runFolder->path().string()};
    // A blank or whitespace-only model ID leaves out --model, so no model is passed and the choice
    // is left to the tool.
    if (const std::string model = UnicodeText::trimmed(modelID); !model.empty()) {
        arguments.push_back("--model");
        arguments.push_back(model);
    }
    // With model m the arguments become run --format json --title <title> --dir <run folder>
    // --model m <prompt> --file <request file>.
    arguments.push_back(std::string(kPrompt));
    arguments.push_back("--file");
    arguments.push_back(requestFile->string());

    // The turn lives only inside this immediately invoked lambda, so it is released when the run
    // returns and before decoding; a memo run on a home without the database never overlaps
    // another run of this process.
    auto result = [&] {
        const FirstRunTurn turn(m_homeDirectory, stopToken);
        return m_runner.run(*executable, arguments,
                            {.workingDirectory = runFolder->path(),
                             .environment = environment,
                             .timeoutSeconds = kMemoRunTimeoutSeconds},
                            stopToken);
    }();
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        // Its JSON error event says why; the request it was given never belongs in an error.
        return std::unexpected(OpenCodeMemoError::executionFailed(sanitizedProcessDetail(
            AgentRunDiagnostic::text(*result, AgentRunDiagnostic::Tool::opencode, {*encoded}),
            "OpenCode exited without usable diagnostics.")));
    }
    // Only standard output is searched for the answer.
    auto response = decodeMemoResponse(result->stdout);
    if (!response) {
        return std::unexpected(response.error());
    }

    // The answer becomes a memo with the transcript's plain text, the current time, and OpenCode
    // recorded as the harness.
    return std::move(*response).intoMemo(plainText, std::chrono::system_clock::now(), MemoHarness::opencode);
}

// --- answer extraction ---------------------------------------------------------------------

std::expected<CodexMemoResponse, OpenCodeMemoError>
OpenCodeMemoService::decodeMemoResponse(std::string_view output) {
    // Searches in order: the whole trimmed output as one object, then every JSON-object span of
    // it, then every JSON string value in it, each value tried whole before its own spans. Exactly
    // one distinct answer succeeds; none or several gives invalidJSON. Example: an event stream
    // whose last event carries the answer as a string value gives one answer, even if the same
    // answer text is also met as a span.
    const std::string_view whole = UnicodeText::trimmedView(output);
    // Output that is itself a valid response returns at once, without any search for other
    // candidates.
    if (auto answer = decodeCandidate(whole)) {
        return std::move(*answer);
    }

    // Candidates are told apart by their exact text: one text met twice is one answer, while two
    // texts that differ only in white space are two.
    std::unordered_set<std::string> acceptedTexts;
    std::vector<CodexMemoResponse> answers;
    // A text already accepted is skipped before decoding; texts that fail to decode are not
    // remembered, so they are decoded again if met again.
    auto offer = [&](std::string_view candidate) {
        if (acceptedTexts.contains(std::string(candidate))) {
            return;
        }
        if (auto answer = decodeCandidate(candidate)) {
            acceptedTexts.emplace(candidate);
            answers.push_back(std::move(*answer));
        }
    };
    auto offerSpansOf = [&](std::string_view text) {
        const auto spans = OpenCodeOutputParsing::jsonObjectCandidates(text);
        // Spans are offered last first; this affects only the order of the answers, which never
        // matters because only a single answer is returned.
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
            offer(*span);
        }
    };

    offerSpansOf(whole);
    const auto values = OpenCodeOutputParsing::jsonStringValues(whole);
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        // A value equal to the whole output was already tried on the first attempt.
        if (*value == whole) {
            continue;
        }
        // Each string value is decoded as a candidate in its own right; the span search and this
        // path share acceptedTexts, so the same text found both ways counts once.
        if (auto answer = decodeCandidate(*value)) {
            // A value that is an answer as a whole is not searched further.
            if (acceptedTexts.insert(*value).second) {
                answers.push_back(std::move(*answer));
            }
            continue;
        }
        offerSpansOf(*value);
    }

    // Exactly one distinct answer text is the only success.
    if (answers.size() == 1) {
        return std::move(answers.front());
    }
    return std::unexpected(
        OpenCodeMemoError::invalidJSON(std::string(answers.empty() ? kNoAnswer : kSeveralAnswers)));
}

} // namespace vz
