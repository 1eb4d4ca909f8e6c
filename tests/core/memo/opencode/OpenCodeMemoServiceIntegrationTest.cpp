// The OpenCode harness against stand-ins for the CLI and npm (tests/fixtures/fake-opencode and
// fake-npm), started as real child processes: lookup, environment, arguments, the attached
// request file and the reading of what the tool prints, end to end.
#include "core/memo/opencode/OpenCodeMemoService.h"

#include "core/process/SystemProcessRunner.h"
#include "support/OpenStore.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <optional>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;

// Returns the text of a named file from the fixtures' opencode folder, the same listings and
// outputs the scripted unit tests use.
std::string fixture(const std::string& name) {
    return test::readFile(test::fixturesDir() / "opencode" / name);
}

// Turns any error variant into its text by visiting whichever alternative it holds, so every
// alternative needs description(). For the two error types below, the non-template overloads win
// over this template, because overload resolution prefers a non-template on an equal match.
template <typename Variant> std::string describe(const Variant& failure) {
    return std::visit([](const auto& error) { return error.description(); }, failure);
}
std::string describe(const MemoGenerationError& failure) {
    return failure.description();
}
std::string describe(const MemoHarnessInstallError& failure) {
    return failure.description();
}

class OpenCodeHarnessIntegrationTest : public ::testing::Test {
protected:
    OpenCodeHarnessIntegrationTest() {
        fs::create_directories(m_root);
        fs::create_directories(m_tmp);
        fs::create_directories(m_bin);
        fs::copy_file(test::fixturesDir() / "fake-npm", m_bin / "npm");
        fs::permissions(m_bin / "npm", fs::perms::owner_all);
    }

    // Puts the stand-in where the CLI's own installer would (found by the known-location scan).
    void installTool() {
        fs::create_directories(m_home / ".opencode/bin");
        // overwrite_existing lets a test install again over an earlier copy without an error.
        fs::copy_file(test::fixturesDir() / "fake-opencode", m_toolPath,
                      fs::copy_options::overwrite_existing);
        fs::permissions(m_toolPath, fs::perms::owner_all);
    }

    // The tool has run here before: its database exists.
    void useHome() { test::writeFile(m_home / ".local/share/opencode/opencode.db", "SQLite format 3"); }

    void script(const std::string& file, const std::string& content) {
        test::writeFile(m_home / ".fake-opencode" / file, content);
    }
    std::string recorded(const std::string& file) const {
        return test::readFile(m_home / ".fake-opencode" / file);
    }
    // Arguments are counted from 1. For example, argument(5) is the title, coming after run,
    // --format, json and --title, which is index 4 in the scripted test's argument vector.
    std::string argument(int number) const { return recorded("run.args/" + std::to_string(number)); }

    // The quotes in the second segment's text check that the request file keeps them intact; that
    // segment also has no confidence.
    TranscriptDocument transcript() const {
        TranscriptDocument document;
        document.languageHint = "en";
        document.segments = {
            {Uuid::generate(), 0, 3, "Speaker A", "We ship in July.", 0.8},
            {Uuid::generate(), 3, 7.25, "Speaker B", "Agreed, \"beta\" first.", std::nullopt}};
        return document;
    }

    // Members are built in declaration order, so every path is computed from m_dir before the
    // environment changes. The service is built last and destroyed first, before PATH and TMPDIR
    // are restored and the folder is removed.
    test::TempDir m_dir{"vz-opencode-it"};
    fs::path m_root = m_dir / "library";
    fs::path m_home = m_dir / "home";
    fs::path m_tmp = m_dir / "tmp";
    fs::path m_bin = m_dir / "bin";
    fs::path m_toolPath = m_home / ".opencode/bin/opencode";
    // Only our npm on the PATH that "which" searches, so a real CLI on this machine is never used.
    test::ScopedEnvironmentVariable m_path{"PATH", m_bin.string() + ":/usr/bin:/bin"};
    // Run folders are made under TMPDIR, so pointing it here lets each memo test check that
    // nothing is left behind.
    test::ScopedEnvironmentVariable m_tmpdir{"TMPDIR", m_tmp.string()};
    SystemProcessRunner m_runner;
    // The version text reaches the request file as appVersion. The last path lies inside the test
    // folder, and nothing here creates it.
    OpenCodeMemoService m_service{m_runner, test::openStore(m_root), m_home,
                                  [] { return std::string("0.1.0"); }, m_dir / "no-login-shell"};
};

TEST_F(OpenCodeHarnessIntegrationTest, ReadinessAndModelsFromTheListings) {
    // No tool has been copied yet, so the CLI is found neither on PATH nor at the known location.
    EXPECT_EQ(m_service.checkReadiness().status, OpenCodeReadiness::Status::cliMissing);

    installTool();
    script("auth.out", fixture("auth-list.txt"));
    // A model of a provider that is not signed in is appended. It is not counted, so the count
    // stays at the fixture's 7.
    script("models.out", fixture("models.txt") + "xai/grok-4\n");
    const OpenCodeReadiness readiness = m_service.checkReadiness();
    EXPECT_EQ(readiness.status, OpenCodeReadiness::Status::ready) << readiness.detail;
    EXPECT_EQ(readiness.executableURL, std::optional<fs::path>(m_toolPath));
    EXPECT_EQ(readiness.credentialProviders,
              (std::vector<std::string>{"OpenAI", "kimi-for-coding", "Anthropic"}));
    EXPECT_EQ(readiness.modelCount, 7);
    const std::string calls = recorded("calls.log");
    // Either order is accepted here: the check is that each listing ran exactly once, not which
    // one started first.
    EXPECT_TRUE(calls == "auth\nmodels\n" || calls == "models\nauth\n") << calls;

    script("auth.out", "");
    // The colour codes and the CR LF in this standard error no longer appear in the description
    // below.
    script("auth.err", "\x1B[91mError\x1B[0m: auth.json is not readable\r\n");
    script("auth.exit", "1");
    const auto models = m_service.availableModels();
    ASSERT_FALSE(models.has_value());
    EXPECT_EQ(describe(models.error()),
              "OpenCode model catalog could not be loaded. Error: auth.json is not readable");
}

TEST_F(OpenCodeHarnessIntegrationTest, BothListingsRunAtOnceOnAUsedHome) {
    installTool();
    useHome();
    script("auth.out", fixture("auth-list.txt"));
    script("models.out", fixture("models.txt"));
    // Each listing answers only once the other one has started.
    script("auth.await", "models");
    script("models.await", "auth");
    // Had the service run the listings one after the other, the first would have waited for the
    // second until it gave up and left a .gave-up file. The two checks below therefore prove that
    // the runs overlapped.
    const OpenCodeReadiness readiness = m_service.checkReadiness();
    EXPECT_EQ(readiness.status, OpenCodeReadiness::Status::ready) << readiness.detail;
    EXPECT_FALSE(fs::exists(m_home / ".fake-opencode/auth.gave-up"));
    EXPECT_FALSE(fs::exists(m_home / ".fake-opencode/models.gave-up"));

    // A failed credential listing decides the answer at once: the model listing, which would
    // otherwise wait its 10 s and leave word that it gave up, is ended.
    fs::remove(m_home / ".fake-opencode/auth.await");
    script("auth.exit", "1");
    script("auth.err", "not signed in\n");
    // This file remains from above, so it is pointed at a command that never starts. Only ending
    // the model listing early keeps models.gave-up from appearing.
    script("models.await", "nothing");
    const OpenCodeReadiness failed = m_service.checkReadiness();
    EXPECT_EQ(failed.status, OpenCodeReadiness::Status::unavailable);
    // The detail is the catalog prefix plus the credential listing's standard error, without its
    // line feed.
    EXPECT_EQ(failed.detail, "OpenCode model catalog could not be loaded. not signed in");
    EXPECT_FALSE(fs::exists(m_home / ".fake-opencode/models.gave-up"));
}

TEST_F(OpenCodeHarnessIntegrationTest, AFreshHomeIsReadyEveryTime) {
    // The stand-in collides as the tool does: two listings started together on a home without the
    // database fail on creating it. The first one waits for the second, which a loaded machine may
    // start well after it.
    installTool();
    // The file's presence alone turns on the collision; its content is empty.
    script("create.together", "");
    const auto listing = [&](const char* command) {
        // command is copied into the task because the outer lambda's parameter ends when listing
        // returns, while the task may still be running. Everything else, this included, is
        // captured by reference and lives as long as the test.
        return std::async(std::launch::async, [&, command] {
            return m_runner.run(
                m_toolPath, {command},
                {.workingDirectory = m_root,
                 .environment = ProcessEnvironment{{"HOME", m_home.string()}, {"PATH", "/usr/bin:/bin"}},
                 .timeoutSeconds = 20.0});
        });
    };
    auto first = listing("models");
    auto second = listing("models");
    const auto firstRun = first.get();
    const auto secondRun = second.get();
    ASSERT_TRUE(firstRun.has_value() && secondRun.has_value());
    EXPECT_TRUE(firstRun->exitCode != 0 || secondRun->exitCode != 0);
    // Whichever run failed, its standard error names the table creation.
    EXPECT_NE((firstRun->exitCode != 0 ? firstRun : secondRun)->stderr.find("Failed query: CREATE TABLE"),
              std::string::npos);

    // Twenty rounds on a fresh home each time. Overlapping listings would log in either order, so
    // the fixed auth-then-models log shows the service ran them one at a time.
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE(run);
        // Removing .local/share drops the database so each round is a first run. Removing
        // .fake-opencode clears calls.log and also create.together, so from here the check rests
        // on the order in calls.log.
        fs::remove_all(m_home / ".local/share");
        fs::remove_all(m_home / ".fake-opencode");
        script("auth.out", fixture("auth-list.txt"));
        script("models.out", fixture("models.txt"));
        const OpenCodeReadiness readiness = m_service.checkReadiness();
        EXPECT_EQ(readiness.status, OpenCodeReadiness::Status::ready) << readiness.detail;
        EXPECT_EQ(recorded("calls.log"), "auth\nmodels\n");
    }
}

TEST_F(OpenCodeHarnessIntegrationTest, AListingThatFailsOnTheDatabaseGetsOneMoreGo) {
    installTool();
    script("auth.out", fixture("auth-list.txt"));
    script("models.out", fixture("models.txt"));
    // Each case names the listings made to fail once on the database, and the sorted calls that
    // follow from one retry each.
    const struct {
        const char* label;
        bool usedHome; // else the listings run one after the other
        // Commands given a .locked-once file, so their first run fails.
        std::vector<std::string> locked;
        std::string calls; // sorted
    } cases[] = {
        {"credentials", true, {"auth"}, "auth auth models "},
        {"models", true, {"models"}, "auth models models "},
        {"both", true, {"auth", "models"}, "auth auth models models "},
        {"credentials on a fresh home", false, {"auth"}, "auth auth models "},
        {"models on a fresh home", false, {"models"}, "auth models models "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts without a database; useHome then decides whether the listings find one
        // and run together, or run in turn.
        fs::remove_all(m_home / ".local/share");
        if (c.usedHome) {
            useHome();
        }
        // Only calls.log is removed, so the .out scripts written above stay for every case.
        fs::remove(m_home / ".fake-opencode/calls.log");
        for (const auto& command : c.locked) {
            script(command + ".locked-once", "");
        }
        const OpenCodeReadiness readiness = m_service.checkReadiness();
        EXPECT_EQ(readiness.status, OpenCodeReadiness::Status::ready) << readiness.detail;
        std::istringstream lines(recorded("calls.log"));
        // The log is split on white space and sorted, since overlapping listings may log in either
        // order. For example, "credentials" gives auth, auth, models: the failed auth run, its
        // retry, and one model listing.
        std::vector<std::string> calls{std::istream_iterator<std::string>(lines), {}};
        std::sort(calls.begin(), calls.end());
        std::string joined;
        for (const auto& call : calls) {
            joined += call + " ";
        }
        EXPECT_EQ(joined, c.calls);
    }
}

TEST_F(OpenCodeHarnessIntegrationTest, FirstRunsFromEveryServiceOnAFreshHomeTakeTurns) {
    // The readiness check and the model list, each from its own service and thread, on a home
    // where the tool has never run: the stand-in would fail both if their first runs overlapped.
    installTool();
    // A second service over the same runner, store and home, so the turn-taking must hold across
    // separate service objects, not only within one.
    OpenCodeMemoService other{m_runner, test::openStore(m_root), m_home, [] { return std::string("0.1.0"); },
                              m_dir / "no-login-shell"};
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        fs::remove_all(m_home / ".local/share");
        fs::remove_all(m_home / ".fake-opencode");
        script("auth.out", fixture("auth-list.txt"));
        script("models.out", fixture("models.txt"));
        // Both calls start at once on their own threads, and both futures are read before any
        // check, so each round waits for both runs.
        auto readiness = std::async(std::launch::async, [&] { return m_service.checkReadiness(); });
        auto models = std::async(std::launch::async, [&] { return other.availableModels(); });
        const OpenCodeReadiness ready = readiness.get();
        const auto listed = models.get();
        EXPECT_EQ(ready.status, OpenCodeReadiness::Status::ready) << ready.detail;
        ASSERT_TRUE(listed.has_value()) << describe(listed.error());
        // Seven is the fixture's model count, the same as in the readiness checks.
        EXPECT_EQ(listed->size(), 7U);
    }
}

TEST_F(OpenCodeHarnessIntegrationTest, AMultiLineFailureGivesOneLine) {
    installTool();
    useHome();
    script("auth.out", fixture("auth-list.txt"));
    // A report spread over several lines, with a blank line and the failed statement.
    const std::string report = "Error: Unexpected error\n\nFailed query: CREATE TABLE `workspace` (\n"
                               "\t`id` text PRIMARY KEY,\n\t`name` text NOT NULL\n);\n";
    script("models.err", report);
    script("models.exit", "1");
    const OpenCodeReadiness readiness = m_service.checkReadiness();
    EXPECT_EQ(readiness.status, OpenCodeReadiness::Status::unavailable);
    // Only the first line of standard error is kept in the detail.
    EXPECT_EQ(readiness.detail, "OpenCode model catalog could not be loaded. Error: Unexpected error");
    // The model list's error, shown as the settings' caption, says the same.
    const auto models = m_service.availableModels();
    ASSERT_FALSE(models.has_value());
    EXPECT_EQ(describe(models.error()),
              "OpenCode model catalog could not be loaded. Error: Unexpected error");
}

TEST_F(OpenCodeHarnessIntegrationTest, InstallThroughNpm) {
    // The fake npm takes its controls from home/.fake-npm. Here it fails the install with exit 243
    // and a colour-coded error.
    test::writeFile(m_home / ".fake-npm/install.err", "\x1B[31mnpm error\x1B[0m code EACCES\n");
    test::writeFile(m_home / ".fake-npm/install.exit", "243");
    const auto failed = m_service.installOpenCodeCLI();
    ASSERT_FALSE(failed.has_value());
    // The colour codes and the trailing line feed are gone, and the failure is returned before any
    // readiness check.
    EXPECT_EQ(describe(failed.error()), "OpenCode CLI installation failed. npm error code EACCES");

    fs::remove(m_home / ".fake-npm/install.err");
    fs::remove(m_home / ".fake-npm/install.exit");
    // install.from names the file the fake npm installs as the CLI; the checks below find it at
    // the known location and ready.
    test::writeFile(m_home / ".fake-npm/install.from", (test::fixturesDir() / "fake-opencode").string());
    script("models.out", "opencode/big-pickle\n");
    const auto installed = m_service.installOpenCodeCLI();
    ASSERT_TRUE(installed.has_value()) << describe(installed.error());
    EXPECT_EQ(installed->status, OpenCodeReadiness::Status::ready) << installed->detail;
    EXPECT_EQ(installed->executableURL, std::optional<fs::path>(m_toolPath));
    // Both attempts reached npm with the same arguments: the failed one and then the successful
    // one.
    EXPECT_EQ(test::readFile(m_home / ".fake-npm/calls.log"), "i -g opencode-ai\ni -g opencode-ai\n");
}

TEST_F(OpenCodeHarnessIntegrationTest, MemoRunsReadTheAnswerFromTheEvents) {
    installTool();
    const std::string noAnswer = "Output did not contain a CodexMemoResponse object.";
    const std::string several = "Output contained multiple CodexMemoResponse candidates.";
    const struct {
        const char* output;
        std::optional<std::string> error;
    } cases[] = {
        {"answer-alone.txt", std::nullopt},
        {"answer-in-events.jsonl", std::nullopt},
        {"answer-in-prose-event.jsonl", std::nullopt},
        {"answer-repeated.jsonl", std::nullopt},
        {"answer-twice-different.jsonl", several},
        {"no-answer.jsonl", noAnswer},
    };
    for (const auto& c : cases) {
        script("run.out", fixture(c.output));
        // An empty model id means no --model argument, as the scripted test shows.
        const auto memo = m_service.generateMemo(transcript(), "");
        if (c.error) {
            ASSERT_FALSE(memo.has_value()) << c.output;
            EXPECT_EQ(describe(memo.error()), "OpenCode returned invalid memo JSON. " + *c.error) << c.output;
        } else {
            ASSERT_TRUE(memo.has_value()) << c.output << ": " << describe(memo.error());
            EXPECT_EQ(memo->suggestedTitle, "Quarterly planning sync") << c.output;
            EXPECT_EQ(memo->summary, "The team agreed on the Q3 roadmap; \"beta\" ships in July.")
                << c.output;
            EXPECT_EQ(memo->bulletPoints,
                      (std::vector<std::string>{"Roadmap approved", "Hiring paused {for now}"}));
        }
        // Whether an answer is found or not, the run folder under TMPDIR is gone afterwards.
        EXPECT_TRUE(fs::is_empty(m_tmp)) << c.output << ": run folder left behind";
    }
}

TEST_F(OpenCodeHarnessIntegrationTest, MemoRunGetsItsArgumentsAndAPrivateRequestFile) {
    installTool();
    script("run.out", fixture("answer-in-events.jsonl"));
    // The model id carries surrounding spaces, which are trimmed before it is passed.
    ASSERT_TRUE(m_service.generateMemo(transcript(), "  openai/gpt-5.2 ").has_value());

    // Twelve arguments when a model is given: run, --format, json, --title, the title, --dir, the
    // folder, --model, the id, the prompt, --file and the request file.
    EXPECT_EQ(recorded("run.argc"), "12\n");
    // The folder is the value of --dir and is made directly under TMPDIR.
    const fs::path folder = argument(7);
    EXPECT_EQ(folder.parent_path(), m_tmp);
    EXPECT_EQ(recorded("run.cwd"), folder.string() + "\n");
    EXPECT_EQ(argument(5), "Parlo Radoz memo");
    EXPECT_EQ(argument(8), "--model");
    EXPECT_EQ(argument(9), "openai/gpt-5.2");
    EXPECT_EQ(argument(10), OpenCodeMemoService::kMemoPrompt); // line feeds arrive intact
    EXPECT_EQ(argument(11), "--file");
    EXPECT_EQ(fs::path(argument(12)).parent_path(), folder);
    EXPECT_EQ(recorded("run.modes"), "700 600 ");
    // Once the run ends, the folder is removed.
    EXPECT_FALSE(fs::exists(folder));

    const auto request = nlohmann::json::parse(recorded("run.request"));
    EXPECT_EQ(request.at("appVersion"), "0.1.0");
    EXPECT_EQ(request.at("languageHint"), "en");
    // The speaker map lists each label once.
    EXPECT_EQ(request.at("speakerMap"), (nlohmann::json{"Speaker A", "Speaker B"}));
    EXPECT_EQ(request.at("transcript")[1].at("text"), "Agreed, \"beta\" first.");

    ASSERT_TRUE(m_service.generateMemo(transcript(), "").has_value());
    // Without a model, the two model arguments drop out, so the prompt moves from argument 10 to
    // argument 8.
    EXPECT_EQ(recorded("run.argc"), "10\n");
    EXPECT_EQ(argument(8), OpenCodeMemoService::kMemoPrompt);
}

TEST_F(OpenCodeHarnessIntegrationTest, FailedRunReportsTheToolsErrorEvents) {
    installTool();
    // What the CLI prints for an unknown model: error events on standard output, exit 1.
    const std::string errorEvent =
        R"({"type":"error","timestamp":1,"sessionID":"ses_1","error":{"name":"UnknownError",)"
        R"("data":{"message":"Model not found: nope/nope."}}})";
    const struct {
        const char* label;
        std::string out;
        bool echo; // the tool echoes the request it was given to standard error
        std::string detail;
    } cases[] = {
        {"error event", "{\"type\":\"step_start\"}\n" + errorEvent + "\n", true,
         "Model not found: nope/nope."},
        {"no error event: standard error, less the request", "", true,
         "OpenCode exited without usable diagnostics."},
        {"no error event, nothing else", "{\"type\":\"step_start\"}\n", false, "{\"type\":\"step_start\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script("run.out", c.out);
        script("run.exit", "1");
        // Control files stay from one case to the next, so run.echo is removed where a case has no
        // echo.
        if (c.echo) {
            script("run.echo", "");
        } else {
            fs::remove(m_home / ".fake-opencode" / "run.echo");
        }
        const auto memo = m_service.generateMemo(transcript(), "nope/nope");
        ASSERT_FALSE(memo.has_value());
        // as gives null when the error holds another type; the assertion then reports that error's
        // text.
        const auto* error = memo.error().as<OpenCodeMemoError>();
        ASSERT_NE(error, nullptr) << describe(memo.error());
        EXPECT_EQ(*error, OpenCodeMemoError::executionFailed(c.detail));
        EXPECT_TRUE(fs::is_empty(m_tmp));
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
