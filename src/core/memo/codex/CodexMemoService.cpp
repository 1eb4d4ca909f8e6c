#include "core/memo/codex/CodexMemoService.h"

#include "core/memo/codex/CodexMemoError.h"
#include "core/memo/CodexMemoResponse.h"
#include "core/records/CodexMemoSchema.h"
#include "core/memo/HarnessText.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/base/Sha256.h"
#include "core/text/UserFacingDiagnostics.h"
#include "core/base/Uuid.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vz {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCodexFixedCandidates[] = {
    ".local/bin/codex",       ".volta/bin/codex",        ".bun/bin/codex",       ".nodenv/shims/codex",
    ".nvm/current/bin/codex", "/opt/homebrew/bin/codex", "/usr/local/bin/codex",
};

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

std::string sanitized(std::string_view text, std::string_view fallback) {
    return UserFacingDiagnostics::sanitizeExternalProcessOutput(text, fallback,
                                                                UserFacingDiagnostics::kDisplayLimit);
}

MemoGenerationError fileSystemFailure(std::string_view what, const fs::path& path, int error) {
    return MemoGenerationError::other("Could not " + std::string(what) + " \xe2\x80\x9c" + path.string() +
                                      "\xe2\x80\x9d: " + std::generic_category().message(error));
}

// A memo run's private folder. It goes away with everything in it on every way out, success,
// failure or cancellation alike; a failure to remove it is of no use to report.
class MemoRunFolder {
public:
    static std::expected<MemoRunFolder, MemoGenerationError> create() {
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (error) {
            return std::unexpected(
                MemoGenerationError::other("The temporary folder is not usable: " + error.message()));
        }
        fs::path path =
            temporary / (std::string(CodexMemoService::kRunFolderPrefix) + Uuid::generate().toString());
        // Only we may look into it: the request and the answer hold the whole transcript.
        if (::mkdir(path.c_str(), 0700) != 0) {
            return std::unexpected(fileSystemFailure("create the folder", path, errno));
        }
        return MemoRunFolder(std::move(path));
    }

    MemoRunFolder(MemoRunFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    MemoRunFolder& operator=(MemoRunFolder&&) = delete;
    MemoRunFolder(const MemoRunFolder&) = delete;
    MemoRunFolder& operator=(const MemoRunFolder&) = delete;
    ~MemoRunFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }

    const fs::path& path() const { return m_path; }

private:
    explicit MemoRunFolder(fs::path path) : m_path(std::move(path)) {}

    fs::path m_path;
};

// Writes `bytes` to `target` in one step (a private temporary file renamed over it), readable and
// writable by the user only.
std::expected<void, MemoGenerationError> writePrivateFileAtomically(const fs::path& target,
                                                                    std::string_view bytes) {
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        return std::unexpected(fileSystemFailure("write", target, errno));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            return std::unexpected(fileSystemFailure("write", target, error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(fileSystemFailure("write", target, error));
    }
    return {};
}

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

std::string CodexMemoService::hash(std::string_view text) {
    return Sha256::hexDigest(text);
}

std::vector<fs::path> CodexMemoService::codexExecutableCandidates(const fs::path& homeDirectory) {
    return AgentToolLocator::executableCandidates(homeDirectory, "codex", kCodexFixedCandidates);
}

std::vector<fs::path> CodexMemoService::npmExecutableCandidates(const fs::path& homeDirectory) {
    return AgentToolLocator::npmExecutableCandidates(homeDirectory);
}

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

std::string CodexMemoService::diagnostic(const ProcessResult& result, std::string_view fallback) {
    return sanitized(result.stderr.empty() ? result.stdout : result.stderr, fallback);
}

std::expected<CodexMemoService::LoginStatusRun, MemoGenerationError>
CodexMemoService::runLoginStatus(std::stop_token stopToken) const {
    auto codex = locateCodexExecutable(stopToken);
    if (!codex) {
        return std::unexpected(codex.error());
    }
    ProcessEnvironment environment = codexExecutionEnvironment(*codex);
    auto result = m_runner.run(*codex, {"login", "status"}, std::nullopt, m_libraryRoot, environment,
                               kLoginStatusTimeoutSeconds, std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    return LoginStatusRun{std::move(*codex), std::move(environment), result->exitCode,
                          diagnostic(*result, kLoginStatusFallback)};
}

std::expected<CodexAvailability, MemoGenerationError>
CodexMemoService::checkAvailability(std::stop_token stopToken) const {
    auto run = runLoginStatus(std::move(stopToken));
    if (!run) {
        return std::unexpected(run.error());
    }
    if (run->exitCode != 0) {
        return std::unexpected(CodexMemoError::notLoggedIn(run->diagnostic));
    }
    return CodexAvailability{std::move(run->executable), std::move(run->environment),
                             std::move(run->diagnostic)};
}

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
    const auto status =
        run->exitCode == 0 ? CodexReadiness::Status::ready : CodexReadiness::Status::notLoggedIn;
    return CodexReadiness{status, run->executable, run->diagnostic, run->diagnostic};
}

std::expected<CodexReadiness, MemoHarnessInstallError>
CodexMemoService::installCodexCLI(std::stop_token stopToken) const {
    auto npm = locateNPMExecutable(stopToken);
    if (!npm) {
        return std::unexpected(npm.error());
    }
    // npm's own folder leads the PATH, so the node next to it runs the install.
    auto result = m_runner.run(*npm, {"i", "-g", "@openai/codex"}, std::nullopt, m_libraryRoot,
                               codexExecutionEnvironment(*npm), kInstallTimeoutSeconds, stopToken);
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        return std::unexpected(CodexInstallError::installationFailed(diagnostic(*result, kInstallFallback)));
    }
    return checkReadiness(std::move(stopToken));
}

std::expected<std::vector<CodexModelOption>, MemoGenerationError>
CodexMemoService::availableModels(std::stop_token stopToken) const {
    auto codex = locateCodexExecutable(stopToken);
    if (!codex) {
        return std::unexpected(codex.error());
    }
    auto result =
        m_runner.run(*codex, {"debug", "models"}, std::nullopt, m_libraryRoot,
                     codexExecutionEnvironment(*codex), kModelCatalogTimeoutSeconds, std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        return std::unexpected(
            CodexMemoError::modelCatalogUnavailable(diagnostic(*result, kCatalogRunFallback)));
    }
    auto options = parseModelCatalog(result->stdout);
    if (!options) {
        return std::unexpected(CodexMemoError::modelCatalogUnavailable(
            sanitized(options.error().description(), kUnreadableCatalogFallback)));
    }
    return std::move(*options);
}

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
    for (const auto& model : models) {
        std::string slug = HarnessText::trimmed(model.slug);
        // Only listed entries count, and only they block a later entry with the same slug.
        if (slug.empty() || model.visibility != "list" ||
            !seenSlugs.insert(HarnessText::canonicalComposition(slug)).second) {
            continue;
        }
        std::optional<std::string> description;
        if (model.description) {
            std::string trimmed = HarnessText::trimmed(*model.description);
            if (!trimmed.empty()) {
                description = std::move(trimmed);
            }
        }
        std::string displayName = normalizedModelDisplayName(model.displayName, slug);
        options.push_back(CodexModelOption{std::move(slug), std::move(displayName), std::move(description)});
    }
    return options;
}

std::string CodexMemoService::normalizedModelDisplayName(std::string_view displayName,
                                                         std::string_view fallbackSlug) {
    std::string text = HarnessText::trimmed(displayName);
    if (text.empty()) {
        text = std::string(fallbackSlug);
    }
    // Words sit between hyphens and spaces; every separator stays exactly where it was.
    std::string out;
    std::size_t wordStart = 0;
    auto flushWord = [&](std::size_t end) {
        const std::string_view word = std::string_view(text).substr(wordStart, end - wordStart);
        std::string lower(word);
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

std::expected<MemoArtifact, MemoGenerationError>
CodexMemoService::generateMemo(const TranscriptDocument& transcript, const std::string& modelId,
                               std::stop_token stopToken) {
    auto availability = checkAvailability(stopToken);
    if (!availability) {
        return std::unexpected(availability.error());
    }

    auto runFolder = MemoRunFolder::create();
    if (!runFolder) {
        return std::unexpected(runFolder.error());
    }
    const fs::path schemaFile = runFolder->path() / kSchemaFileName;
    if (auto written = writePrivateFileAtomically(schemaFile, codexMemoJSONSchema); !written) {
        return std::unexpected(written.error());
    }

    std::string model = HarnessText::trimmed(modelId);
    if (model.empty()) {
        model = defaultMemoModelID;
    }

    const std::string plainText = transcript.plainText();
    const CodexMemoRequest request = CodexMemoRequest::forTranscript(transcript, m_appVersionProvider());
    auto requestText = JsonWriter::compact(request.toJson());
    if (!requestText) {
        return std::unexpected(requestText.error());
    }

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
        schemaFile.string(),
        memoPrompt(request),
    };
    auto result =
        m_runner.run(availability->executableURL, arguments, std::move(*requestText), runFolder->path(),
                     availability->environment, kMemoTimeoutSeconds, std::move(stopToken));
    if (!result) {
        return std::unexpected(result.error());
    }
    if (result->exitCode != 0) {
        return std::unexpected(CodexMemoError::executionFailed(diagnostic(*result, kMemoRunFallback)));
    }

    // The answer must be the one memo object, with nothing but white space around it.
    auto json = JsonReader::parse(HarnessText::trimmed(result->stdout));
    std::expected<CodexMemoResponse, JsonDecodingError> response =
        json ? CodexMemoResponse::fromJson(*json) : std::unexpected(json.error());
    if (!response) {
        return std::unexpected(
            CodexMemoError::invalidJSON(sanitized(response.error().description(), kInvalidAnswerFallback)));
    }

    return std::move(*response).intoMemo(hash(plainText), std::chrono::system_clock::now(),
                                         MemoHarness::codex);
}

} // namespace vz
