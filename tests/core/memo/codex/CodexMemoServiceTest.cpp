/*
 * Tests a service that drives a command-line codex program through a process runner: parsing its
 * model catalog JSON, hashing text, formatting a bundle version, checking readiness, generating
 * memos, and shaping the error text of each failure. The fixture builds a temporary home with one
 * executable codex file and points TMPDIR at its own folder. It routes every runner call for that
 * file to a per-test `codexReply`, so each test scripts codex's answers before calling the
 * service. The runner's recorded calls let tests check the arguments, timeouts and working folders
 * the service used. The folder check shows whether the run folders were removed.
 */
#include "core/memo/codex/CodexMemoService.h"

#include "core/memo/codex/CodexMemoError.h"
#include "support/OpenStore.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::openStore;
using test::ScriptedProcessRunner;

// The expected lists show the filtering rules. Only entries whose visibility is exactly "list" and
// whose trimmed slug is non-empty are kept. The first listed entry for a slug wins, but a hidden
// entry does not reserve its slug. In the first case "  a " trims to "a", which is already taken,
// so only {"a", "A"} remains.
TEST(CodexModelCatalog, ParsesListedEntriesOnce) {
    // Each expected option is written as slug, display name, then optional description, the order
    // the fourth case relies on when it expects "Fast." for "a".
    const struct {
        const char* name;
        std::string catalog;
        std::vector<CodexModelOption> expected;
    } cases[] = {
        {"listed, hidden, repeated with spaces, empty slug",
         R"({"models":[{"slug":"a","display_name":"A","visibility":"list"},
                       {"slug":"b","display_name":"B","visibility":"hide"},
                       {"slug":"  a ","display_name":"A again","visibility":"list"},
                       {"slug":"","display_name":"Empty","visibility":"list"}]})",
         {{"a", "A", std::nullopt}}},
        {"a hidden entry does not block a later listed one",
         R"({"models":[{"slug":"x","display_name":"hidden","visibility":"hide"},
                       {"slug":"x","display_name":"shown","visibility":"list"}]})",
         {{"x", "shown", std::nullopt}}},
        {"visibility is compared exactly",
         R"({"models":[{"slug":"x","display_name":"X","visibility":"List"},
                       {"slug":"y","display_name":"Y","visibility":" list"}]})",
         {}},
        {"descriptions trimmed; blank or null ones dropped; other keys ignored",
         R"({"models":[{"slug":"a","display_name":"A","visibility":"list","description":"  Fast. \n","priority":1},
                       {"slug":"b","display_name":"B","visibility":"list","description":"   "},
                       {"slug":"c","display_name":"C","visibility":"list","description":null}],"etag":"x"})",
         {{"a", "A", "Fast."}, {"b", "B", std::nullopt}, {"c", "C", std::nullopt}}},
        {"display names get their known words capitalised",
         R"({"models":[{"slug":"s1","display_name":"gpt-5.4-mini","visibility":"list"},
                       {"slug":"s2","display_name":"gpt-5-codex","visibility":"list"},
                       {"slug":"s3","display_name":"Fast model MINI","visibility":"list"},
                       {"slug":"s4","display_name":"gpt5","visibility":"list"},
                       {"slug":"s5","display_name":"gpt--x","visibility":"list"},
                       {"slug":"codex-mini","display_name":" \t ","visibility":"list"},
                       {"slug":"s7","display_name":" Spark  gpt ","visibility":"list"}]})",
         {{"s1", "GPT-5.4-Mini", std::nullopt},
          {"s2", "GPT-5-Codex", std::nullopt},
          {"s3", "Fast model Mini", std::nullopt},
          {"s4", "gpt5", std::nullopt},
          {"s5", "GPT--x", std::nullopt},
          {"codex-mini", "Codex-Mini", std::nullopt},
          {"s7", "Spark  GPT", std::nullopt}}},
        {"white space around the JSON", "\n  {\"models\":[]}\n\n", {}},
    };
    // The display-name case shows whole words matched without regard to case. "gpt-5.4-mini"
    // becomes "GPT-5.4-Mini" and "MINI" becomes "Mini", while "gpt5" stays as it is. The outer
    // blanks of " Spark  gpt " are trimmed and its double inner space is kept. A blank name falls
    // back to the slug, so "codex-mini" shows as "Codex-Mini".
    for (const auto& c : cases) {
        // Names the failing case in the output, since all cases share one loop.
        SCOPED_TRACE(c.name);
        const auto options = CodexMemoService::parseModelCatalog(c.catalog);
        // Asserting first stops this case with the parse error's description rather than
        // dereferencing an empty result.
        ASSERT_TRUE(options.has_value()) << options.error().description();
        EXPECT_EQ(*options, c.expected);
    }
}

// A missing required key or a key of the wrong type refuses the whole catalog rather than skipping
// the entry. Unknown keys and a null description are accepted in the test above. Any non-blank
// text before or after the JSON object is refused, though surrounding white space is not.
TEST(CodexModelCatalog, RefusesUnreadableCatalogs) {
    const char* cases[] = {
        R"({"models":[{"slug":"a","visibility":"list"}]})",                  // no display_name
        R"({"models":[{"slug":"a","display_name":"A"}]})",                   // no visibility
        R"({"models":[{"slug":1,"display_name":"A","visibility":"list"}]})", // slug not text
        R"({"models":[{"slug":"a","display_name":"A","visibility":"list","description":5}]})",
        R"({"catalog":[]})",                        // no models
        "WARNING: config ignored\n{\"models\":[]}", // text before the JSON
        "{\"models\":[]} done",                     // text after it
        "",
    };
    for (const char* text : cases) {
        // Streams the catalog text so a wrongly accepted case can be identified.
        EXPECT_FALSE(CodexMemoService::parseModelCatalog(text).has_value()) << text;
    }
}

// The digest pins the hash of a UTF-8 string to a fixed 64-hex-digit value, so any change to how
// text is hashed fails here. " 7 " is trimmed and put in parentheses after "1.0".
TEST(CodexMemoService, HashAndVersionText) {
    EXPECT_EQ(CodexMemoService::hash("Speaker A: Ol\xc3\xa1"),
              "7e4f61e9271f7eb45266a1537c7881442545e40a9503d9ff336891192020d759");
    EXPECT_EQ(CodexMemoService::bundleAppVersion(AppBundle{"1.0", " 7 "}), "1.0 (7)");
}

// A fake home whose only codex sits in ".local/bin"; the PATH lookup and the login shell find
// nothing, so every run's program is that file. Runs of codex itself answer through `codexReply`.
class CodexMemoServiceScriptedTest : public ::testing::Test {
protected:
    test::TempDir root{"vz-codex-unit"};
    fs::path home = root / "home";
    fs::path library = root / "library";
    fs::path temporary = root / "tmp";
    // Runner calls are matched on this exact path, so the service must resolve codex to it for
    // `codexReply` to answer.
    fs::path codex = home / ".local/bin/codex";
    // Declared after `temporary` so its path exists when it is built. The service's run folders
    // are made here, where `temporaryFolderIsEmpty` can check them.
    test::ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.string()};
    // Each test assigns this before calling the service; an empty std::function would throw
    // std::bad_function_call when the runner reaches it.
    std::function<ScriptedProcessRunner::Reply(const ScriptedProcessRunner::Call&)> codexReply;
    // Any program other than the fake codex exits with status 1.
    ScriptedProcessRunner runner{
        [this](const ScriptedProcessRunner::Call& call) -> ScriptedProcessRunner::Reply {
            if (call.executable == codex) {
                return codexReply(call);
            }
            return ScriptedProcessRunner::exits(1);
        }};
    // Members are initialized in declaration order, so the runner and paths exist before the
    // service. The last path lies under root and SetUp never creates it.
    CodexMemoService service{runner, openStore(library), home, [] { return "1.2"; }, root / "no-shell"};

    // Runs after the members above are built, so the service already holds these paths when the
    // folders and the codex file appear.
    void SetUp() override {
        fs::create_directories(library);
        fs::create_directories(temporary);
        test::writeFile(codex, "#!/bin/sh\n");
        // owner_all gives the owner read, write and execute permission, making the script an
        // executable file.
        fs::permissions(codex, fs::perms::owner_all);
    }

    // Drops calls to any other program, so tests index only codex commands by their first
    // argument.
    std::vector<ScriptedProcessRunner::Call> codexCalls() const {
        std::vector<ScriptedProcessRunner::Call> calls;
        for (auto& call : runner.calls()) {
            if (call.executable == codex) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    // fs::is_empty throws if the folder is missing, so this also relies on the run not removing
    // TMPDIR itself.
    bool temporaryFolderIsEmpty() const { return fs::is_empty(temporary); }
};

// A runner error on the sign-in run gives status unavailable, with the error's own description as
// detail. An empty launch-failure message falls back to generic text.
TEST_F(CodexMemoServiceScriptedTest, ReadinessIsUnavailableWhenTheSignInRunCannotComplete) {
    const struct {
        ProcessRunnerError error;
        const char* detail;
    } cases[] = {
        {ProcessRunnerError::timedOut(15), "Process timed out after 15 seconds."},
        {ProcessRunnerError::launchFailed("Exec format error"), "Exec format error"},
        {ProcessRunnerError::cancelled(), "The operation was cancelled."},
        {ProcessRunnerError::launchFailed(""), "Codex readiness could not be checked."},
    };
    for (const auto& c : cases) {
        // Each pass replaces the previous reply; capturing `c` by reference works because the
        // service is called within the same pass.
        codexReply = [&](const auto&) -> ScriptedProcessRunner::Reply { return std::unexpected(c.error); };
        EXPECT_EQ(service.checkReadiness(),
                  (CodexReadiness{CodexReadiness::Status::unavailable, std::nullopt, "", c.detail}));
    }
    // Calls build up across all four cases; only the last one's timeout is checked.
    const auto calls = codexCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().timeoutSeconds, 15.0);
}

TEST_F(CodexMemoServiceScriptedTest, ReadinessIsUnavailableWhenTheLookupCannotComplete) {
    // Replaces the fixture's routing, so even the calls made before any codex run time out. The
    // reported detail is that earlier call's own timeout text.
    runner.setHandler([](const auto&) -> ScriptedProcessRunner::Reply {
        return std::unexpected(ProcessRunnerError::timedOut(5));
    });
    EXPECT_EQ(service.checkReadiness(), (CodexReadiness{CodexReadiness::Status::unavailable, std::nullopt, "",
                                                        "Process timed out after 5 seconds."}));
}

TEST_F(CodexMemoServiceScriptedTest, EveryRunHasItsTimeOut) {
    // "debug" returns an empty catalog and "exec" fails, which is enough to record one call of
    // each kind. A "login" run shows up too without being scripted.
    codexReply = [](const ScriptedProcessRunner::Call& call) {
        if (call.arguments.at(0) == "debug") {
            return ScriptedProcessRunner::exits(0, R"({"models":[]})");
        }
        if (call.arguments.at(0) == "exec") {
            return ScriptedProcessRunner::exits(1);
        }
        return ScriptedProcessRunner::exits(0);
    };
    ASSERT_TRUE(service.availableModels().has_value());
    ASSERT_FALSE(service.generateMemo(TranscriptDocument{}, "").has_value());
    std::map<std::string, double> timeouts;
    for (const auto& call : codexCalls()) {
        // The map keeps the last timeout per command. value_or(-1) turns a call with no timeout
        // into a value that cannot match.
        timeouts[call.arguments.at(0)] = call.timeoutSeconds.value_or(-1);
    }
    EXPECT_EQ(timeouts, (std::map<std::string, double>{{"debug", 20}, {"exec", 600}, {"login", 15}}));
}

// For each runner failure, the memo error carries a ProcessRunnerError of the same kind. The exec
// run's working folder, present during the run, is gone afterwards and TMPDIR is empty.
TEST_F(CodexMemoServiceScriptedTest, MemoRunFailuresPassOnAndTheRunFolderGoes) {
    const ProcessRunnerError failures[] = {ProcessRunnerError::timedOut(600), ProcessRunnerError::cancelled(),
                                           ProcessRunnerError::launchFailed("Text file busy")};
    for (const auto& failure : failures) {
        // Reset on each pass so a path left from the previous failure cannot satisfy the checks
        // below.
        std::optional<fs::path> runFolder;
        codexReply = [&](const ScriptedProcessRunner::Call& call) -> ScriptedProcessRunner::Reply {
            if (call.arguments.at(0) != "exec") {
                return ScriptedProcessRunner::exits(0);
            }
            runFolder = call.workingDirectory;
            EXPECT_TRUE(fs::is_directory(*runFolder));
            return std::unexpected(failure);
        };
        const auto memo = service.generateMemo(TranscriptDocument{}, "m");
        ASSERT_FALSE(memo.has_value());
        // as<> returns null when the error holds another type, so the assertion guards the
        // dereference.
        const auto* error = memo.error().as<ProcessRunnerError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), failure.kind());
        ASSERT_TRUE(runFolder.has_value());
        EXPECT_FALSE(fs::exists(*runFolder));
        EXPECT_TRUE(temporaryFolderIsEmpty());
    }
}

TEST_F(CodexMemoServiceScriptedTest, ARunFolderThatCannotBeMadeFailsBeforeTheRun) {
    codexReply = [](const auto&) { return ScriptedProcessRunner::exits(0); };
    // This inner override shadows the fixture's TMPDIR for the rest of this test. The service
    // cannot make its run folder, so it fails with the file system's no_such_file_or_directory
    // error.
    test::ScopedEnvironmentVariable missing("TMPDIR", (root / "no-such-folder").string());
    const auto memo = service.generateMemo(TranscriptDocument{}, "");
    ASSERT_FALSE(memo.has_value());
    // The file system's own error, as it came.
    const auto* error = memo.error().as<FileSystemError>();
    ASSERT_NE(error, nullptr) << memo.error().description();
    EXPECT_EQ(error->code(), std::errc::no_such_file_or_directory);
    // Also passes when no codex call was made at all; the point is that no "exec" run starts.
    for (const auto& call : codexCalls()) {
        EXPECT_NE(call.arguments.at(0), "exec");
    }
}

TEST_F(CodexMemoServiceScriptedTest, AFailedMemoRunNeverReportsWhatItWasSent) {
    // A short banner would bring the prompt and the request, transcript included, within the
    // displayed length.
    TranscriptDocument transcript;
    // One segment gives the request a distinctive sentence that must not reappear in the error.
    TranscriptSegment said;
    said.speakerLabel = "Ana";
    said.text = "The merger closes on Friday.";
    transcript.segments = {said};
    const struct {
        const char* label;
        std::string errorLines;
        std::string expected;
    } cases[] = {
        {"no error lines", "", "codex 0.171"},
        {"error lines", "ERROR: unexpected status 500 Internal Server Error\n",
         "ERROR: unexpected status 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A failing exec echoes to stderr a banner line, the prompt (its last argument) and its
        // stdin input. The expected error keeps only the ERROR line when one exists, and otherwise
        // the banner line alone.
        codexReply = [&](const ScriptedProcessRunner::Call& call) {
            if (call.arguments.at(0) != "exec") {
                return ScriptedProcessRunner::exits(0);
            }
            return ScriptedProcessRunner::exits(1, "",
                                                "codex 0.171\n" + call.arguments.back() + "\n" +
                                                    call.input.value_or("") + "\n" + c.errorLines);
        };
        const auto memo = service.generateMemo(transcript, "");
        ASSERT_FALSE(memo.has_value());
        const auto* error = memo.error().as<CodexMemoError>();
        ASSERT_NE(error, nullptr) << memo.error().description();
        EXPECT_EQ(*error, CodexMemoError::executionFailed(c.expected));
    }
}

// Each failure text is a fixed prefix per command followed by the cause. After retry lines the
// cause is the final ERROR line, given once even when printed twice. With only retry lines, they
// are listed newest first and joined by a space, as in "2/2 (b) 1/2 (a)".
TEST_F(CodexMemoServiceScriptedTest, FailureTextsLeadWithTheirCause) {
    // What the CLI printed against a model server that failed every request: a retry line for
    // each of its five attempts, then the error that ended the run.
    std::string retries;
    // Builds the five retry lines numbered 1/5 to 5/5.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        retries += "ERROR: Reconnecting... " + std::to_string(attempt) +
                   "/5 (stream disconnected before completion: error sending request for url "
                   "(http://127.0.0.1:41234/v1/responses))\n";
    }
    const std::string unauthorized = "ERROR: unexpected status 401 Unauthorized: Incorrect API key provided.";
    const std::string overloaded = "ERROR: We\u2019re currently experiencing high demand, which may cause "
                                   "temporary errors.";
    // A cut-off catalog marked as truncated must be reported by its size, not as unreadable JSON.
    ProcessResult oversize;
    oversize.stdout = R"({"models":[{"slug":"gpt-5.4-mini","display_name":"gpt-5.4-mini",)";
    oversize.stdoutTruncated = true;
    const struct {
        const char* label;
        const char* command; // "exec" (memo run), "debug" (model list) or "login" (readiness)
        ScriptedProcessRunner::Reply reply;
        std::string expected;
    } cases[] = {
        {"retries then 401, memo run", "exec",
         ScriptedProcessRunner::exits(1, "", retries + unauthorized + "\n"),
         "Codex memo generation failed. " + unauthorized},
        {"retries then 401 printed twice, memo run", "exec",
         ScriptedProcessRunner::exits(1, "", retries + unauthorized + "\n" + unauthorized + "\n"),
         "Codex memo generation failed. " + unauthorized},
        {"retries then 500, memo run", "exec",
         ScriptedProcessRunner::exits(1, "", retries + overloaded + "\n"),
         "Codex memo generation failed. " + overloaded},
        {"retries then 401, model list", "debug",
         ScriptedProcessRunner::exits(1, "", retries + unauthorized + "\n"),
         "Codex model catalog could not be loaded. " + unauthorized},
        {"only retries: the last one first", "debug",
         ScriptedProcessRunner::exits(1, "",
                                      "ERROR: Reconnecting... 1/2 (a)\nERROR: Reconnecting... 2/2 (b)\n"),
         "Codex model catalog could not be loaded. ERROR: Reconnecting... 2/2 (b) ERROR: Reconnecting... 1/2 "
         "(a)"},
        {"a model list over 16 MiB", "debug", oversize,
         "Codex model catalog could not be loaded. Codex printed a model catalog larger than 16 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        codexReply = [&](const ScriptedProcessRunner::Call& call) -> ScriptedProcessRunner::Reply {
            // Only the command under test gets the scripted reply; every other codex run succeeds
            // so the service reaches it.
            if (call.arguments.at(0) == c.command) {
                return c.reply;
            }
            return ScriptedProcessRunner::exits(0);
        };
        // "exec" cases read the memo run's error; the others read the model list's error.
        const std::string description =
            std::string_view(c.command) == "exec"
                ? service.generateMemo(TranscriptDocument{}, "").error().description()
                : service.availableModels().error().description();
        EXPECT_EQ(description, c.expected);
    }
}

TEST_F(CodexMemoServiceScriptedTest, AReadinessRowGetsTheFirstErrorLine) {
    // The run completes but exits with status 1. That gives notLoggedIn rather than the
    // unavailable status that runner errors give. The detail is the "Error:" line alone; the
    // WARNING line before it and the indented trace line after it are left out.
    codexReply = [](const ScriptedProcessRunner::Call&) {
        return ScriptedProcessRunner::exits(1, "",
                                            "WARNING: proceeding, even though we could not update PATH\n"
                                            "Error: stream did not contain valid UTF-8\n"
                                            "  at codex_login::status (login/src/lib.rs:88)\n");
    };
    const CodexReadiness readiness = service.checkReadiness();
    EXPECT_EQ(readiness.status, CodexReadiness::Status::notLoggedIn);
    EXPECT_EQ(readiness.detail, "Error: stream did not contain valid UTF-8");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
