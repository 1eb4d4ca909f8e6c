/*
 * Tests OpenCodeMemoService without real processes. The static readers of the credential listing,
 * the model listing and the tool's output are fed strings directly, while the service itself runs
 * against a ScriptedProcessRunner whose handler answers each call. That handler stands in for the
 * lookup through /usr/bin/env, for npm and for the tool, taking replies from a map keyed by
 * command that each test fills before calling the service. The tests then inspect the recorded
 * calls for arguments, environment, working folder and timeout, examine a run's private folder
 * through a hook while the run is still in progress, and confirm the folder is gone afterwards.
 */
#include "core/memo/opencode/OpenCodeMemoService.h"

#include "core/base/Sha256.h"
#include "support/OpenStore.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <map>
#include <optional>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::ScriptedProcessRunner;
using Reply = ScriptedProcessRunner::Reply;

// Returns the text of a named file from the fixtures' opencode folder.
std::string fixture(const std::string& name) {
    return test::readFile(test::fixturesDir() / "opencode" / name);
}

// Text of the OpenCodeMemoError that decodeMemoResponse returns directly, used in assertion
// messages.
std::string memoErrorText(const OpenCodeMemoError& error) {
    return error.description();
}

// Text of whichever alternative a failure variant holds; the exact-type overloads below take
// priority over this template.
template <typename Variant> std::string describe(const Variant& failure) {
    return std::visit([](const auto& error) { return error.description(); }, failure);
}
std::string describe(const MemoGenerationError& failure) {
    return failure.description();
}
std::string describe(const MemoHarnessInstallError& failure) {
    return failure.description();
}

// Masks st_mode with 07777 so that only the permission, setuid, setgid and sticky bits remain and
// the file type drops out; a 0700 folder gives 0700. If stat fails, the EXPECT names the path and
// the zeroed struct yields 0.
unsigned permissionBits(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Parsed on first use and kept for the rest of the test program; the dereference assumes
// answer.json decodes.
const CodexMemoResponse& expectedAnswer() {
    static const CodexMemoResponse answer =
        *CodexMemoResponse::fromJson(nlohmann::json::parse(fixture("answer.json")));
    return answer;
}

// --- reading the listings ------------------------------------------------------------------

TEST(OpenCodeListings, CredentialsAreTheBulletedProvidersOfTheListing) {
    // Captured from the real CLI: a framed listing with colour codes and a count footer.
    const std::vector<OpenCodeCredential> expected{
        {"openai", "OpenAI"}, {"kimi-for-coding", "kimi-for-coding"}, {"anthropic", "Anthropic"}};
    // The id is the printed name in lower case, and a name already printed in lower case serves as
    // both.
    EXPECT_EQ(OpenCodeMemoService::parseCredentials(fixture("auth-list.txt")), expected);

    // Not merged: one provider listed twice is two credentials.
    EXPECT_EQ(OpenCodeMemoService::parseCredentials("\xE2\x97\x8F OpenAI oauth\r\n\xE2\x97\x8F OpenAI api\n")
                  .size(),
              2U);
    // A listing with only the count footer has no provider lines, so it gives no credentials.
    EXPECT_TRUE(OpenCodeMemoService::parseCredentials("\xE2\x94\x94  0 credentials\n").empty());
}

TEST(OpenCodeListings, ModelListKeepsSignedInProvidersAndOpenCodeInListingOrder) {
    // The listing mixes the cases the reader must handle: colour codes around a line, a repeated
    // slug, an upper-case provider, padding, and a count line with no slash, followed by one more
    // model.
    const std::string listing = "\x1B[1mopenai/gpt-5.2\x1B[0m\n"
                                "anthropic/claude-sonnet-4\n"
                                "opencode/big-pickle\n"
                                "OpenAI/gpt-4o\n"
                                "openai/gpt-5.2\n"
                                "  xai/grok-4  \n"
                                "2 models\n"
                                "kimi-for-coding/kimi-k2\n";
    // Collects the slugs in order, checking along the way that no option carries a description.
    const auto slugs = [](const std::vector<CodexModelOption>& options) {
        std::vector<std::string> result;
        for (const auto& option : options) {
            EXPECT_FALSE(option.description.has_value()) << option.slug;
            result.push_back(option.slug);
        }
        return result;
    };
    // A model is kept only if its provider equals a credential id exactly, or if it is one of the
    // tool's own opencode models, so the upper-case provider line matches no id. With no
    // credentials nothing is filtered. In every case the repeated slug appears once and the count
    // line never appears.
    const struct {
        const char* name;
        std::vector<OpenCodeCredential> credentials;
        std::vector<std::string> expected;
    } cases[] = {
        {"openai only", {{"openai", "OpenAI"}}, {"openai/gpt-5.2", "opencode/big-pickle"}},
        {"two providers",
         {{"openai", "OpenAI"}, {"kimi-for-coding", "Kimi For Coding"}},
         {"openai/gpt-5.2", "opencode/big-pickle", "kimi-for-coding/kimi-k2"}},
        {"no credentials",
         {},
         {"openai/gpt-5.2", "anthropic/claude-sonnet-4", "opencode/big-pickle", "OpenAI/gpt-4o", "xai/grok-4",
          "kimi-for-coding/kimi-k2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slugs(OpenCodeMemoService::parseModelCatalog(listing, c.credentials)), c.expected)
            << c.name;
    }

    // With no credentials, the indexes follow the listing with the repeat and the count line
    // dropped: index 3 is the upper-case line and index 5 the last line.
    const auto all = OpenCodeMemoService::parseModelCatalog(listing, {});
    EXPECT_EQ(all[0].displayName, "OpenAI / GPT-5.2");
    EXPECT_EQ(all[3].displayName, "OpenAI / GPT-4o"); // capitalised provider shown as printed
    // Here the display name comes from the slug alone: the provider's hyphens become spaces, the
    // model keeps its hyphen, and each word is capitalised.
    EXPECT_EQ(all[5].displayName, "Kimi For Coding / Kimi-K2");
}

// --- finding the answer --------------------------------------------------------------------

TEST(OpenCodeAnswerExtraction, FindsExactlyOneAnswerOrSaysWhy) {
    const std::string answer = fixture("answer.json");
    // Lacks tags, so it must not count as an answer.
    const std::string withoutTags = R"({"suggestedTitle":"t","summary":"s","bulletPoints":[],"topics":[],)"
                                    R"("actionItems":[],"decisions":[],"questions":[]})";
    // Has every key but a different title, so it counts as a second answer.
    const std::string other = R"({"suggestedTitle":"Other","summary":"s","bulletPoints":[],"topics":[],)"
                              R"("actionItems":[],"decisions":[],"questions":[],"tags":[]})";
    const std::string noAnswer = "Output did not contain a CodexMemoResponse object.";
    const std::string several = "Output contained multiple CodexMemoResponse candidates.";
    // The cases set the rules. An answer is a complete top-level object with every required key,
    // found in plain text, in fences, or inside an event's JSON string. Identical texts count
    // once, but a second answer that differs even only in white space is ambiguous. Extra keys are
    // ignored. An enclosing object, an unclosed brace or an open quote before it hides the answer.
    const struct {
        const char* name;
        std::string output;
        std::optional<std::string> error; // none: the fixture's answer is found
    } cases[] = {
        {"alone, blank lines around", fixture("answer-alone.txt"), std::nullopt},
        {"string value among events", fixture("answer-in-events.jsonl"), std::nullopt},
        {"fenced inside the prose of an event", fixture("answer-in-prose-event.jsonl"), std::nullopt},
        {"same text in two events", fixture("answer-repeated.jsonl"), std::nullopt},
        {"texts differing in white space", fixture("answer-twice-different.jsonl"), several},
        {"events without an answer", fixture("no-answer.jsonl"), noAnswer},
        {"between sentences", "Here you go: " + answer + " Hope that helps.", std::nullopt},
        {"fenced block", "```json\n" + answer + "\n```", std::nullopt},
        {"printed twice in prose", answer + "\n" + answer, std::nullopt},
        {"two different answers", answer + "\n" + other, several},
        {"one-line event, value seen twice", nlohmann::json{{"text", answer}}.dump(), std::nullopt},
        {"extra key kept out", answer.substr(0, answer.size() - 1) + R"(,"confidence":0.9})", std::nullopt},
        {"stray brace before", "} " + answer, std::nullopt},
        {"cut off by the runner", answer + "\n<output truncated>", std::nullopt},
        {"stray quote hides it", "He said \"hi " + answer, noAnswer},
        {"nested as a member", R"({"result":)" + answer + "}", noAnswer},
        {"bare JSON string line", nlohmann::json(answer).dump() + "\nnext line", noAnswer},
        {"missing a key", withoutTags, noAnswer},
        {"unclosed object", "{ " + answer, noAnswer},
        {"empty", "", noAnswer},
        {"only white space", " \n\t ", noAnswer},
    };
    // A found answer must equal the fixture's answer; a failure must be invalidJSON carrying
    // exactly the expected reason.
    for (const auto& c : cases) {
        const auto result = OpenCodeMemoService::decodeMemoResponse(c.output);
        if (!c.error) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << memoErrorText(result.error());
            EXPECT_EQ(*result, expectedAnswer()) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), OpenCodeMemoError::invalidJSON(*c.error)) << c.name;
        }
    }
}

TEST(OpenCodeAnswerExtraction, ReturnsTheAnswerFoundWhateverTheOrderOfTheEvents) {
    const std::string answer = fixture("answer.json");
    const std::string event = nlohmann::json{{"type", "text"}, {"part", {{"text", answer}}}}.dump();
    // The noise event carries braces inside its text; it must not be taken for a candidate,
    // whatever its position.
    const std::string noise = R"({"type":"step_start","part":{"text":"thinking {about it}"}})";
    for (const auto& output :
         {event + "\n" + noise, noise + "\n" + event, noise + "\n" + event + "\n" + noise}) {
        const auto result = OpenCodeMemoService::decodeMemoResponse(output);
        ASSERT_TRUE(result.has_value()) << output;
        EXPECT_EQ(result->suggestedTitle, "Quarterly planning sync");
    }
}

// --- the service, with a scripted runner ----------------------------------------------------

// Answers the lookup runs and the tool's commands. The tool and npm are small executable files
// in the test's folder, so the lookup's executable test passes for them.
class OpenCodeServiceTest : public ::testing::Test {
protected:
    OpenCodeServiceTest() {
        test::writeFile(m_tool, "#!/bin/sh\nexit 0\n");
        test::writeFile(m_npm, "#!/bin/sh\nexit 0\n");
        fs::permissions(m_tool, fs::perms::owner_all);
        fs::permissions(m_npm, fs::perms::owner_all);
        fs::create_directories(m_root);
        fs::create_directories(m_home);
        fs::create_directories(m_tmp);
        m_runner.setHandler([this](const ScriptedProcessRunner::Call& call) { return answer(call); });
    }

    Reply answer(const ScriptedProcessRunner::Call& call) {
        // Lookups go through /usr/bin/env with the wanted program at argument 1. Exit 0 plus a
        // path is a find; here exit 1 means not found.
        if (call.executable == "/usr/bin/env") {
            const std::string& program = call.arguments.at(1);
            // m_whichReply, when set, replaces the found path, so a test can make the lookup
            // itself fail.
            if (program == "opencode" && m_toolInstalled) {
                return m_whichReply ? *m_whichReply : ScriptedProcessRunner::exits(0, m_tool.string() + "\n");
            }
            if (program == "npm") {
                return ScriptedProcessRunner::exits(0, m_npm.string() + "\n");
            }
            return ScriptedProcessRunner::exits(1);
        }
        if (call.executable == m_npm) {
            // npm succeeds silently unless a test has scripted its reply.
            return m_replies.contains("npm") ? m_replies.at("npm") : ScriptedProcessRunner::exits(0);
        }
        // Any other call must be to the tool itself, and its first argument selects the reply.
        EXPECT_EQ(call.executable, m_tool);
        const std::string& command = call.arguments.at(0);
        // The hook runs before the reply is returned, while the run folder and the request file
        // still exist.
        if (command == "run" && m_duringRun) {
            m_duringRun(call);
        }
        return m_replies.contains(command) ? m_replies.at(command) : ScriptedProcessRunner::exits(0);
    }

    // Returns the tool or npm calls whose first argument is the given command. Lookups through
    // /usr/bin/env are skipped even when their first argument matches.
    std::vector<ScriptedProcessRunner::Call> toolCalls(const std::string& command) const {
        std::vector<ScriptedProcessRunner::Call> found;
        for (const auto& call : m_runner.calls()) {
            if (!call.arguments.empty() && call.arguments[0] == command &&
                call.executable != "/usr/bin/env") {
                found.push_back(call);
            }
        }
        return found;
    }

    // Speaker B speaks first, yet the request's speakerMap lists A before B, so the map does not
    // follow the order of appearance.
    TranscriptDocument transcript() const {
        TranscriptDocument document;
        document.segments = {
            {Uuid::generate(), 0, 4.5, "Speaker B", "Let's start.", 0.9},
            {Uuid::generate(), 4.5, 9, "Speaker A", "Agreed.", std::nullopt},
            {Uuid::generate(), 9, 12, "Speaker B", "Done.", std::nullopt},
        };
        return document;
    }

    test::TempDir m_dir{"vz-opencode"};
    fs::path m_tool = m_dir / "tools/opencode";
    fs::path m_npm = m_dir / "tools/npm";
    fs::path m_root = m_dir / "library";
    fs::path m_home = m_dir / "home";
    fs::path m_tmp = m_dir / "tmp";
    // The run folder goes to our own temporary folder, where nothing else runs.
    test::ScopedEnvironmentVariable m_tmpdir{"TMPDIR", m_tmp.string()};
    // Setting this to false makes the opencode lookup miss.
    bool m_toolInstalled = true;
    // When set, this reply overrides the opencode lookup's reply.
    std::optional<Reply> m_whichReply;
    // Replies keyed by tool command, with npm under its own key; commands without an entry exit 0
    // with no output.
    std::map<std::string, Reply> m_replies;
    // Called with each run call before the run is answered.
    std::function<void(const ScriptedProcessRunner::Call&)> m_duringRun;
    // Declared before the service, so it is built before the service that receives it.
    ScriptedProcessRunner m_runner;
    // This version text is checked as appVersion in the request.
    OpenCodeMemoService m_service{m_runner, test::openStore(m_root), m_home,
                                  [] { return std::string("1.2 (3)"); }, m_dir / "no-login-shell"};
};

TEST_F(OpenCodeServiceTest, ReadinessReportsProvidersAndModelCounts) {
    // A listing frame with a zero count, so no credentials.
    const std::string noCredentials = "\xE2\x94\x8C  Credentials\n\xE2\x94\x94  0 credentials\n";
    // The listings decide the status. Models are ready when usable, even with nobody signed in, as
    // long as they are the tool's own. No models and no credentials gives notAuthenticated.
    // Credentials whose providers match no model give unavailable, though the providers are still
    // reported.
    const struct {
        const char* name;
        std::string credentials;
        std::string models;
        OpenCodeReadiness::Status status;
        std::vector<std::string> providers;
        std::int64_t modelCount;
        std::string detail;
    } cases[] = {
        {"no credentials, OpenCode's own models",
         noCredentials,
         "opencode/a\nopencode/b\n",
         OpenCodeReadiness::Status::ready,
         {},
         2,
         "OpenCode is ready with 2 available models."},
        {"signed in",
         fixture("auth-list.txt"),
         fixture("models.txt"),
         OpenCodeReadiness::Status::ready,
         {"OpenAI", "kimi-for-coding", "Anthropic"},
         7,
         "OpenCode is ready with 7 available models."},
        {"one model",
         noCredentials,
         "opencode/a\n",
         OpenCodeReadiness::Status::ready,
         {},
         1,
         "OpenCode is ready with 1 available models."},
        {"nothing at all",
         noCredentials,
         "",
         OpenCodeReadiness::Status::notAuthenticated,
         {},
         0,
         "OpenCode is installed, but no authenticated providers were found."},
        {"only other providers' models",
         fixture("auth-list.txt"),
         "xai/grok-4\n",
         OpenCodeReadiness::Status::unavailable,
         {"OpenAI", "kimi-for-coding", "Anthropic"},
         0,
         "OpenCode is installed, but no usable models were reported."},
    };
    // Each case overwrites both replies, so nothing carries over from the previous case.
    for (const auto& c : cases) {
        m_replies["auth"] = ScriptedProcessRunner::exits(0, c.credentials);
        m_replies["models"] = ScriptedProcessRunner::exits(0, c.models);
        const OpenCodeReadiness readiness = m_service.checkReadiness();
        EXPECT_EQ(readiness.status, c.status) << c.name;
        EXPECT_EQ(readiness.executableURL, std::optional<fs::path>(m_tool)) << c.name;
        EXPECT_EQ(readiness.credentialProviders, c.providers) << c.name;
        EXPECT_EQ(readiness.modelCount, c.modelCount) << c.name;
        EXPECT_EQ(readiness.detail, c.detail) << c.name;
    }
}

TEST_F(OpenCodeServiceTest, ListingsRunInTheLibraryWithTheToolsOwnEnvironment) {
    m_replies["models"] = ScriptedProcessRunner::exits(0, "opencode/a\n");
    ASSERT_TRUE(m_service.availableModels().has_value());
    const auto auth = toolCalls("auth");
    const auto models = toolCalls("models");
    ASSERT_EQ(auth.size(), 1U);
    ASSERT_EQ(models.size(), 1U);
    EXPECT_EQ(auth[0].arguments, (std::vector<std::string>{"auth", "list"}));
    // The credential listing gets 20 seconds and the model listing 30.
    EXPECT_EQ(auth[0].timeoutSeconds, 20);
    EXPECT_EQ(models[0].arguments, (std::vector<std::string>{"models"}));
    EXPECT_EQ(models[0].timeoutSeconds, 30);
    for (const auto& call : {auth[0], models[0]}) {
        // Neither listing receives standard input.
        EXPECT_FALSE(call.input.has_value());
        EXPECT_EQ(call.workingDirectory, std::optional<fs::path>(m_root));
        ASSERT_TRUE(call.environment.has_value());
        const std::string& path = call.environment->at("PATH");
        // The tool's own folder first, then the CLI's own install folder before the common ones.
        EXPECT_EQ(
            path.rfind(m_tool.parent_path().string() + ":" + (m_home / ".opencode/bin").string() + ":", 0),
            0U)
            << path;
        // HOME is the service's home, not the test process's.
        EXPECT_EQ(call.environment->at("HOME"), m_home.string());
    }
}

// After any failure, the readiness carries no path, providers or count, whatever the earlier steps
// found.
TEST_F(OpenCodeServiceTest, ReadinessTurnsEveryFailureIntoAStatus) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        OpenCodeReadiness::Status status;
        std::string detail;
    } cases[] = {
        {"not installed", [this] { m_toolInstalled = false; }, OpenCodeReadiness::Status::cliMissing,
         "OpenCode CLI was not found."},
        {"credential listing fails",
         [this] {
             // The colour codes and the line feed are stripped from the error text below.
             m_replies["auth"] = ScriptedProcessRunner::exits(1, "", "\x1B[31mError:\x1B[0m no config\n");
         },
         OpenCodeReadiness::Status::unavailable,
         "OpenCode model catalog could not be loaded. Error: no config"},
        {"credential listing fails silently", [this] { m_replies["auth"] = ScriptedProcessRunner::exits(2); },
         OpenCodeReadiness::Status::unavailable,
         "OpenCode model catalog could not be loaded. OpenCode credentials could not be checked."},
        {"model listing fails silently", [this] { m_replies["models"] = ScriptedProcessRunner::exits(1); },
         OpenCodeReadiness::Status::unavailable,
         "OpenCode model catalog could not be loaded. OpenCode exited without usable model catalog "
         "diagnostics."},
        {"model listing times out",
         [this] { m_replies["models"] = std::unexpected(ProcessRunnerError::timedOut(30)); },
         OpenCodeReadiness::Status::unavailable, "Process timed out after 30 seconds."},
        {"lookup times out", [this] { m_whichReply = std::unexpected(ProcessRunnerError::timedOut(5)); },
         OpenCodeReadiness::Status::unavailable, "Process timed out after 5 seconds."},
    };
    // Each case starts from an installed tool with default replies, then arranges its single
    // failure.
    for (const auto& c : cases) {
        m_toolInstalled = true;
        m_whichReply.reset();
        m_replies.clear();
        c.arrange();
        // Runner errors such as time-outs keep their own text, without the catalog prefix.
        const OpenCodeReadiness readiness = m_service.checkReadiness();
        EXPECT_EQ(readiness.status, c.status) << c.name;
        EXPECT_EQ(readiness.detail, c.detail) << c.name;
        EXPECT_FALSE(readiness.executableURL.has_value()) << c.name;
        EXPECT_TRUE(readiness.credentialProviders.empty()) << c.name;
        EXPECT_EQ(readiness.modelCount, 0) << c.name;
    }
}

TEST_F(OpenCodeServiceTest, ModelListPassesFailuresOn) {
    m_replies["auth"] = ScriptedProcessRunner::exits(0, fixture("auth-list.txt"));
    m_replies["models"] = ScriptedProcessRunner::exits(0, fixture("models.txt"));
    const auto models = m_service.availableModels();
    ASSERT_TRUE(models.has_value());
    ASSERT_EQ(models->size(), 7U);
    // The list starts with the fixture's first usable model, and its display name is built from
    // the slug.
    EXPECT_EQ(models->front().slug, "opencode/beam-free");
    EXPECT_EQ(models->front().displayName, "OpenCode / Beam-Free");

    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string description;
    } cases[] = {
        {"nothing usable", [this] { m_replies["models"] = ScriptedProcessRunner::exits(0, "xai/grok-4\n"); },
         "OpenCode model catalog could not be loaded. OpenCode returned no usable models."},
        {"credential listing fails", [this] { m_replies["auth"] = ScriptedProcessRunner::exits(1, "boom"); },
         "OpenCode model catalog could not be loaded. boom"},
        {"model listing fails", [this] { m_replies["models"] = ScriptedProcessRunner::exits(3, "", " \n"); },
         "OpenCode model catalog could not be loaded. OpenCode exited without usable model catalog "
         "diagnostics."},
        {"model listing times out",
         [this] { m_replies["models"] = std::unexpected(ProcessRunnerError::timedOut(30)); },
         "Process timed out after 30 seconds."},
        {"not installed", [this] { m_toolInstalled = false; }, "OpenCode CLI was not found."},
    };
    // Each case restores working listings first, so only its own arrangement fails.
    for (const auto& c : cases) {
        m_toolInstalled = true;
        m_replies["auth"] = ScriptedProcessRunner::exits(0, fixture("auth-list.txt"));
        m_replies["models"] = ScriptedProcessRunner::exits(0, fixture("models.txt"));
        c.arrange();
        const auto result = m_service.availableModels();
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(describe(result.error()), c.description) << c.name;
    }
}

TEST_F(OpenCodeServiceTest, InstallRunsNpmAndReportsTheReadinessAfterwards) {
    m_replies["models"] = ScriptedProcessRunner::exits(0, "opencode/a\n");
    const auto installed = m_service.installOpenCodeCLI();
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->status, OpenCodeReadiness::Status::ready);

    // npm calls are found by their first argument, i.
    const auto npmCalls = toolCalls("i");
    ASSERT_EQ(npmCalls.size(), 1U);
    EXPECT_EQ(npmCalls[0].executable, m_npm);
    EXPECT_EQ(npmCalls[0].arguments, (std::vector<std::string>{"i", "-g", "opencode-ai"}));
    // The install may take up to 600 seconds; it runs in the library root with npm's own folder
    // first on PATH.
    EXPECT_EQ(npmCalls[0].timeoutSeconds, 600);
    EXPECT_EQ(npmCalls[0].workingDirectory, std::optional<fs::path>(m_root));
    // rfind at position 0 is a prefix test: it returns 0 only when PATH starts with that folder.
    EXPECT_EQ(npmCalls[0].environment->at("PATH").rfind(m_npm.parent_path().string() + ":", 0), 0U);

    // A successful npm that leaves no CLI behind is no failure: the readiness tells.
    m_toolInstalled = false;
    const auto nothingInstalled = m_service.installOpenCodeCLI();
    ASSERT_TRUE(nothingInstalled.has_value());
    EXPECT_EQ(nothingInstalled->status, OpenCodeReadiness::Status::cliMissing);
}

TEST_F(OpenCodeServiceTest, InstallFailuresCarryNpmsDiagnostics) {
    const struct {
        const char* name;
        Reply npm;
        std::string description;
    } cases[] = {
        {"colour-coded error",
         ScriptedProcessRunner::exits(1, "progress...",
                                      "\x1B[31mnpm ERR!\x1B[39m code E404\n[31mnpm ERR![39m 404 Not Found\n"),
         "OpenCode CLI installation failed. npm ERR! code E404 npm ERR! 404 Not Found"},
        {"silent", ScriptedProcessRunner::exits(1),
         "OpenCode CLI installation failed. npm exited without usable diagnostics."},
        {"times out", std::unexpected(ProcessRunnerError::timedOut(600)),
         "Process timed out after 600 seconds."},
    };
    for (const auto& c : cases) {
        m_replies["npm"] = c.npm;
        const auto result = m_service.installOpenCodeCLI();
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(describe(result.error()), c.description) << c.name;
    }
    EXPECT_TRUE(toolCalls("auth").empty()); // no readiness check after a failed install
}

TEST_F(OpenCodeServiceTest, MemoRunAttachesAPrivateRequestAndNamesTheModelOnlyWhenGiven) {
    m_replies["run"] = ScriptedProcessRunner::exits(0, fixture("answer-in-events.jsonl"));
    std::optional<nlohmann::json> request;
    // Runs inside the scripted call, while the folder and the file still exist, so their place,
    // names, modes and content can be checked there.
    m_duringRun = [&](const ScriptedProcessRunner::Call& call) {
        // arguments[6] is the value of --dir, and the request file is always the last argument.
        const fs::path folder = call.arguments.at(6);
        const fs::path file = call.arguments.back();
        EXPECT_EQ(folder.parent_path(), m_tmp);
        EXPECT_EQ(folder.filename().string().rfind("VuzadAdoze-OpenCode-", 0), 0U);
        // The folder name is the 20-character prefix followed by 36 more characters.
        EXPECT_EQ(folder.filename().string().size(), 20U + 36U);
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(file.extension(), ".json");
        EXPECT_EQ(permissionBits(folder), 0700U);
        EXPECT_EQ(permissionBits(file), 0600U);
        EXPECT_EQ(call.workingDirectory, std::optional<fs::path>(folder));
        request = nlohmann::json::parse(test::readFile(file));
    };

    const struct {
        std::string modelID;
        std::optional<std::string> model;
    } cases[] = {{"", std::nullopt}, {" \n\t", std::nullopt}, {"  openai/gpt-5.2\r\n", "openai/gpt-5.2"}};
    for (const auto& c : cases) {
        const auto memo = m_service.generateMemo(transcript(), c.modelID);
        ASSERT_TRUE(memo.has_value()) << c.modelID << ": " << describe(memo.error());
        const auto call = toolCalls("run").back();
        const auto& arguments = call.arguments;
        ASSERT_EQ(arguments.size(), c.model ? 12U : 10U) << c.modelID;
        EXPECT_EQ(
            std::vector<std::string>(arguments.begin(), arguments.begin() + 6),
            (std::vector<std::string>{"run", "--format", "json", "--title", "Parlo Radoz memo", "--dir"}));
        // Without a model, the prompt follows the folder at index 7; with one, the two model
        // arguments push it to index 9.
        std::size_t next = 7;
        if (c.model) {
            EXPECT_EQ(arguments[7], "--model");
            EXPECT_EQ(arguments[8], *c.model);
            next = 9;
        }
        EXPECT_EQ(arguments[next], OpenCodeMemoService::kMemoPrompt);
        EXPECT_EQ(arguments[next + 1], "--file");
        EXPECT_FALSE(call.input.has_value());
        // Memo runs get 600 seconds and no standard input.
        EXPECT_EQ(call.timeoutSeconds, 600);
        EXPECT_TRUE(fs::is_empty(m_tmp)) << "run folder left behind";
    }

    // The request checked here is the one captured during the last case.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->at("appVersion"), "1.2 (3)");
    // languageHint is left out when the transcript has none.
    EXPECT_FALSE(request->contains("languageHint"));
    EXPECT_EQ(request->at("speakerMap"), (nlohmann::json{"Speaker A", "Speaker B"}));
    EXPECT_EQ(request->at("desiredSchema"), "CodexMemoResponse v1");
    ASSERT_EQ(request->at("transcript").size(), 3U);
    // Segments carry only the times, the speaker and the text; ids and confidences are not sent.
    EXPECT_EQ(request->at("transcript")[0],
              (nlohmann::json{
                  {"start", 0}, {"end", 4.5}, {"speakerLabel", "Speaker B"}, {"text", "Let's start."}}));
}

TEST_F(OpenCodeServiceTest, PromptIsTheFixedText) {
    const std::string_view prompt = OpenCodeMemoService::kMemoPrompt;
    // Pins the prompt's length, its first line and its last 108 characters, so any edit to the
    // text fails here.
    EXPECT_EQ(prompt.size(), 580U);
    EXPECT_EQ(prompt.substr(0, 82),
              "You are generating a structured meeting memo for a personal macOS voice memo app.\n");
    EXPECT_EQ(
        prompt.substr(prompt.size() - 108),
        "\n\nRequired JSON keys:\nsuggestedTitle, summary, bulletPoints, topics, actionItems, decisions, "
        "questions, tags");
}

TEST_F(OpenCodeServiceTest, MemoCarriesTheAnswerAndTheTranscriptHash) {
    m_replies["run"] =
        ScriptedProcessRunner::exits(0, fixture("answer-in-prose-event.jsonl"), "INFO some log\n");
    const auto before = std::chrono::system_clock::now();
    const auto memo = m_service.generateMemo(transcript(), "");
    ASSERT_TRUE(memo.has_value()) << describe(memo.error());
    EXPECT_EQ(memo->suggestedTitle, expectedAnswer().suggestedTitle);
    EXPECT_EQ(memo->summary, expectedAnswer().summary);
    EXPECT_EQ(memo->bulletPoints, expectedAnswer().bulletPoints);
    EXPECT_EQ(memo->topics, expectedAnswer().topics);
    EXPECT_EQ(memo->actionItems, expectedAnswer().actionItems);
    EXPECT_EQ(memo->decisions, expectedAnswer().decisions);
    EXPECT_EQ(memo->questions, expectedAnswer().questions);
    EXPECT_EQ(memo->tags, expectedAnswer().tags);
    // transcript() makes fresh segment ids on each call, so this match also shows that the hash is
    // taken from the plain text alone.
    EXPECT_EQ(memo->sourceTranscriptHash, Sha256::hexDigest(transcript().plainText()));
    EXPECT_EQ(memo->memoHarness, std::optional<MemoHarness>(MemoHarness::opencode));
    // generatedAt is taken during the call, between the two clock readings.
    EXPECT_GE(memo->generatedAt, before);
    EXPECT_LE(memo->generatedAt, std::chrono::system_clock::now());
}

TEST_F(OpenCodeServiceTest, EmptyTranscriptIsStillSent) {
    // answer.json on its own is valid output.
    m_replies["run"] = ScriptedProcessRunner::exits(0, fixture("answer.json"));
    std::optional<nlohmann::json> request;
    m_duringRun = [&](const ScriptedProcessRunner::Call& call) {
        request = nlohmann::json::parse(test::readFile(call.arguments.back()));
    };
    TranscriptDocument empty;
    empty.languageHint = "pt";
    const auto memo = m_service.generateMemo(empty, "");
    ASSERT_TRUE(memo.has_value());
    // An empty transcript hashes as the empty string and is still sent, with empty arrays and its
    // language hint.
    EXPECT_EQ(memo->sourceTranscriptHash, Sha256::hexDigest(""));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->at("transcript"), nlohmann::json::array());
    EXPECT_EQ(request->at("speakerMap"), nlohmann::json::array());
    EXPECT_EQ(request->at("languageHint"), "pt");
}

TEST_F(OpenCodeServiceTest, AnEmptyVersionProviderFallsBackToTheApplicationsVersion) {
    m_replies["run"] = ScriptedProcessRunner::exits(0, fixture("answer.json"));
    std::optional<nlohmann::json> request;
    m_duringRun = [&](const ScriptedProcessRunner::Call& call) {
        request = nlohmann::json::parse(test::readFile(call.arguments.back()));
    };
    // Built with an empty AppVersionProvider, this service takes appVersion from
    // AppBundle::main()'s version text.
    OpenCodeMemoService service{m_runner, test::openStore(m_root), m_home, AppVersionProvider{},
                                m_dir / "no-login-shell"};
    const auto memo = service.generateMemo(transcript(), "");
    ASSERT_TRUE(memo.has_value()) << describe(memo.error());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->at("appVersion"), AppBundle::main().versionText());
}

TEST_F(OpenCodeServiceTest, MemoFailuresLeaveNoRunFolder) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string description;
    } cases[] = {
        {"exit 1, diagnostics on stdout only",
         [this] {
             // Only the first 60 characters of the no-answer events are printed, on standard
             // output; they become the description.
             m_replies["run"] = ScriptedProcessRunner::exits(1, fixture("no-answer.jsonl").substr(0, 60));
         },
         "OpenCode memo generation failed. " + fixture("no-answer.jsonl").substr(0, 60)},
        {"exit 1, nothing printed", [this] { m_replies["run"] = ScriptedProcessRunner::exits(1); },
         "OpenCode memo generation failed. OpenCode exited without usable diagnostics."},
        {"CR LF runs lines together, LF keeps them apart",
         [this] {
             // The description joins a CR LF pair with nothing and a lone LF with a space, and
             // drops the trailing colour code and control character.
             m_replies["run"] = ScriptedProcessRunner::exits(2, "", "first\r\nsecond\nthird\x1B[0m\x07");
         },
         "OpenCode memo generation failed. firstsecond third"},
        {"answer only on standard error",
         [this] { m_replies["run"] = ScriptedProcessRunner::exits(0, "", fixture("answer.json")); },
         "OpenCode returned invalid memo JSON. Output did not contain a CodexMemoResponse object."},
        {"two answers",
         [this] {
             m_replies["run"] = ScriptedProcessRunner::exits(0, fixture("answer-twice-different.jsonl"));
         },
         "OpenCode returned invalid memo JSON. Output contained multiple CodexMemoResponse candidates."},
        {"times out", [this] { m_replies["run"] = std::unexpected(ProcessRunnerError::timedOut(600)); },
         "Process timed out after 600 seconds."},
        {"cancelled", [this] { m_replies["run"] = std::unexpected(ProcessRunnerError::cancelled()); },
         "The operation was cancelled."},
        {"not installed", [this] { m_toolInstalled = false; }, "OpenCode CLI was not found."},
    };
    // Every failure, including a missing CLI or a cancelled run, must leave TMPDIR empty.
    for (const auto& c : cases) {
        m_toolInstalled = true;
        m_replies.clear();
        c.arrange();
        const auto memo = m_service.generateMemo(transcript(), "openai/gpt-5.2");
        ASSERT_FALSE(memo.has_value()) << c.name;
        EXPECT_EQ(describe(memo.error()), c.description) << c.name;
        EXPECT_TRUE(fs::is_empty(m_tmp)) << c.name << ": run folder left behind";
    }
}

TEST_F(OpenCodeServiceTest, MemoFailsWhenTheRunFolderCannotBeMade) {
    // This scoped value replaces the fixture's for this test only. The folder does not exist, so
    // the run folder cannot be made.
    const test::ScopedEnvironmentVariable missingTmp("TMPDIR", (m_dir / "no-such-folder").string());
    const auto memo = m_service.generateMemo(transcript(), "");
    ASSERT_FALSE(memo.has_value());
    EXPECT_TRUE(memo.error().as<FileSystemError>() != nullptr);
    // The tool is never started.
    EXPECT_TRUE(toolCalls("run").empty());
}

TEST_F(OpenCodeServiceTest, RequestThatCannotBeEncodedFailsAndCleansUp) {
    TranscriptDocument broken = transcript();
    // JSON has no value for infinity, so the request cannot be encoded and the service reports a
    // JsonEncodingError instead of sending it.
    broken.segments[1].end = std::numeric_limits<double>::infinity();
    const auto memo = m_service.generateMemo(broken, "");
    ASSERT_FALSE(memo.has_value());
    EXPECT_TRUE(memo.error().as<JsonEncodingError>() != nullptr);
    EXPECT_TRUE(toolCalls("run").empty());
    // Nothing made for the run remains under TMPDIR.
    EXPECT_TRUE(fs::is_empty(m_tmp));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
