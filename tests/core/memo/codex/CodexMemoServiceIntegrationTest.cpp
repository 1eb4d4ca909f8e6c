// Drives the Codex harness end to end with real child processes: fake `codex` and `npm` shell
// scripts (tests/fixtures/codex) placed in a fake home, which log how they were called and answer
// as each test scripts them.
#include "core/memo/codex/CodexMemoService.h"

#include "core/memo/codex/CodexMemoError.h"
#include "core/records/CodexMemoSchema.h"
#include "core/base/Sha256.h"
#include "core/process/SystemProcessRunner.h"
#include "support/OpenStore.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using Status = CodexReadiness::Status;

using test::openStore;

// Fixture scripts that the tests copy into the fake home and the login-shell path.
const fs::path kFixtures = test::fixturesDir() / "codex";

// Copies over any earlier copy and sets mode 755, so the runner can start the script as a program.
void installScript(const std::string& fixture, const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(kFixtures / fixture, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

TranscriptSegment segment(double start, double end, std::string speaker, std::string text) {
    TranscriptSegment s;
    s.id = Uuid::generate();
    s.start = start;
    s.end = end;
    s.speakerLabel = std::move(speaker);
    s.text = std::move(text);
    return s;
}

// A complete, valid answer; its empty bullet string and empty action list show that answers are
// copied as they are.
constexpr const char* kAnswer =
    R"({"suggestedTitle":"Budget review","summary":"We agreed.","bulletPoints":["One",""],)"
    R"("topics":["Budget"],"actionItems":[],"decisions":["Ship"],"questions":["When?"],)"
    R"("tags":["finance"]})";

// Each test gets its own root with home, library, TMPDIR and a PATH folder. The scoped variables
// replace the process environment for the fixture's lifetime. They are declared before the runner
// and service, so they are already in place when those are built.
class CodexMemoServiceIntegrationTest : public ::testing::Test {
protected:
    test::TempDir root{"vz-codex"};
    fs::path home = root / "home";
    fs::path library = root / "library";
    fs::path temporary = root / "tmp";
    fs::path pathBin = root / "path-bin"; // our own inherited PATH
    fs::path shell = root / "login-shell";
    fs::path shellLog = root / "shell.log";
    fs::path shellReply = root / "shell.reply";

    // The application's own environment as the lookups inherit it.
    test::ScopedEnvironmentVariable pathVariable{"PATH", pathBin.string()};
    test::ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.string()};
    test::ScopedEnvironmentVariable lang{"LANG", "C.UTF-8"};
    test::ScopedEnvironmentVariable lcAll{"LC_ALL", std::nullopt};
    // The environment checks below expect this variable absent from every child run.
    test::ScopedEnvironmentVariable marker{"VZ_PRIVATE_MARKER", "must-not-reach-children"};
    // The fake login shell logs its arguments to the first file and prints the path held in the
    // second.
    test::ScopedEnvironmentVariable shellLogVariable{"VZ_FAKE_SHELL_LOG", shellLog.string()};
    test::ScopedEnvironmentVariable shellReplyVariable{"VZ_FAKE_SHELL_REPLY", shellReply.string()};

    SystemProcessRunner runner;
    // The version text 9.9 (1) shows up in the prompt and the request; shell is the login shell
    // the locator falls back to.
    CodexMemoService service{runner, openStore(library), home, [] { return "9.9 (1)"; }, shell};

    void SetUp() override {
        for (const auto& folder : {home, library, temporary, pathBin}) {
            fs::create_directories(folder);
        }
        // PATH holds only this folder, so a link to the system which is needed for the `env which`
        // lookup to work. It also means only programs placed here are found through PATH.
        fs::create_symlink("/usr/bin/which", pathBin / "which");
        installScript("fake-login-shell.sh", shell);
    }

    // Files in this control folder script the fake tool's exit code, output and delays, and its
    // log subfolder records each run.
    fs::path control(const std::string& tool = ".fake-codex") const { return home / tool; }
    void script(const std::string& name, const std::string& content,
                const std::string& tool = ".fake-codex") {
        test::writeFile(control(tool) / name, content);
    }
    fs::path log(const std::string& kind) const { return control() / "log" / kind; }

    // Rebuilds the argument list from argc and one arg-N file per argument, numbered from 1.
    static std::vector<std::string> arguments(const fs::path& logFolder) {
        std::vector<std::string> args;
        const int count = std::stoi(test::readFile(logFolder / "argc"));
        for (int i = 1; i <= count; ++i) {
            args.push_back(test::readFile(logFolder / ("arg-" + std::to_string(i))));
        }
        return args;
    }

    // The child's environment, less what the shell adds by itself.
    static std::map<std::string, std::string> environment(const fs::path& logFolder) {
        std::map<std::string, std::string> variables;
        std::istringstream lines(test::readFile(logFolder / "env"));
        for (std::string line; std::getline(lines, line);) {
            // Splits at the first '=', so a value that contains '=' stays whole.
            const auto eq = line.find('=');
            const std::string name = line.substr(0, eq);
            if (name != "PWD" && name != "OLDPWD" && name != "SHLVL" && name != "_") {
                variables[name] = line.substr(eq + 1);
            }
        }
        return variables;
    }

    // Empty before the tool has run, so tests can compare even when nothing was called.
    std::string calls() const {
        return fs::exists(control() / "log/calls") ? test::readFile(control() / "log/calls") : "";
    }
    std::string shellCalls() const { return fs::exists(shellLog) ? test::readFile(shellLog) : ""; }

    // The PATH every codex run gets when codex sits in `folder` and there are no node versions.
    std::string supportPath(const fs::path& folder) const {
        const std::string h = home.string();
        std::string path = folder.string();
        for (const std::string& entry :
             {h + "/.local/bin", h + "/.volta/bin", h + "/.bun/bin", h + "/.nodenv/shims",
              h + "/.nvm/current/bin", std::string("/opt/homebrew/bin"), std::string("/usr/local/bin"),
              std::string("/usr/bin"), std::string("/bin"), std::string("/usr/sbin"), std::string("/sbin")}) {
            if (entry != path.substr(0, path.find(':'))) {
                path += ":" + entry;
            }
        }
        return path;
    }

    // Lets tests skip checks that a codex or npm installed system-wide on the machine would
    // change.
    static bool anyExists(std::initializer_list<const char*> paths) {
        for (const char* path : paths) {
            if (fs::exists(path)) {
                return true;
            }
        }
        return false;
    }
};

// Each row installs the fake codex in some places and says whether the login shell answers. PATH
// beats the scan, the scan tries node versions before .local/bin, and the shell log shows that the
// shell is asked only when both find nothing.
TEST_F(CodexMemoServiceIntegrationTest, LookupOrder) {
    const fs::path inPath = pathBin / "codex";
    const fs::path inNode = home / ".nvm/versions/node/v22.0.0/bin/codex";
    const fs::path inLocal = home / ".local/bin/codex";
    const fs::path viaShell = root / "shell-only/codex";
    const struct {
        const char* name;
        std::vector<fs::path> installed;
        bool shellAnswers;
        std::optional<fs::path> expected;
        bool shellRuns;
    } cases[] = {
        {"PATH wins over a newer node version", {inPath, inNode, inLocal}, true, inPath, false},
        {"scan: node version before .local/bin", {inNode, inLocal}, true, inNode, false},
        {"scan: .local/bin", {inLocal}, true, inLocal, false},
        {"login shell", {viaShell}, true, viaShell, true},
        {"not found", {}, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP ends the whole test, not just this row, which is why only the last row can
        // trigger it.
        if (!c.expected && anyExists({"/opt/homebrew/bin/codex", "/usr/local/bin/codex"})) {
            GTEST_SKIP() << "a codex is installed system-wide on this machine";
        }
        // Undoes the previous row: every installed copy, the shell log and the shell reply are
        // removed.
        for (const auto& p : {inPath, inNode, inLocal, viaShell}) {
            fs::remove(p);
        }
        fs::remove(shellLog);
        fs::remove(shellReply);
        for (const auto& p : c.installed) {
            installScript("fake-codex.sh", p);
        }
        if (c.shellAnswers) {
            test::writeFile(shellReply, viaShell.string() + "\n");
        }

        // A program that cannot be located gives cliMissing with the not-found sentence and no
        // executable path.
        const CodexReadiness readiness = service.checkReadiness();
        if (c.expected) {
            EXPECT_EQ(readiness.status, Status::ready);
            EXPECT_EQ(readiness.executableURL, c.expected);
        } else {
            EXPECT_EQ(readiness,
                      (CodexReadiness{Status::cliMissing, std::nullopt, "", "Codex CLI was not found."}));
        }
        EXPECT_EQ(shellCalls(), c.shellRuns ? "-lc\ncommand -v codex\n" : "");
    }
}

TEST_F(CodexMemoServiceIntegrationTest, NewestNodeVersionAndTheExactEnvironment) {
    const fs::path node = home / ".nvm/versions/node";
    for (const char* version : {"v9.11.2", "v20.11.1", "v18.17.0"}) {
        installScript("fake-codex.sh", node / version / "bin/codex");
    }
    // The sign-in check is expected to run as `login status` in the library folder with empty
    // standard input.
    ASSERT_TRUE(service.checkReadiness().isReady());
    EXPECT_EQ(test::readFile(log("login") / "arg-1") + " " + test::readFile(log("login") / "arg-2"),
              "login status");
    EXPECT_EQ(test::readFile(log("login") / "cwd"), library.string() + "\n");
    EXPECT_EQ(test::readFile(log("login") / "stdin"), "");

    const std::string h = home.string();
    const std::string n = node.string();
    // PATH lists the node bin folders newest first (v20, v18, then v9) ahead of the common
    // entries. Apart from that rebuilt PATH and HOME, only TMPDIR and LANG pass. The private
    // marker, the fake-shell variables and the test's own PATH are all left out.
    EXPECT_EQ(
        environment(log("login")),
        (std::map<std::string, std::string>{
            {"PATH", n + "/v20.11.1/bin:" + n + "/v18.17.0/bin:" + n + "/v9.11.2/bin:" + h +
                         "/.local/bin:" + h + "/.volta/bin:" + h + "/.bun/bin:" + h + "/.nodenv/shims:" + h +
                         "/.nvm/current/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
            {"HOME", h},
            {"TMPDIR", temporary.string()},
            {"LANG", "C.UTF-8"},
        }));
    EXPECT_EQ(test::readFile(log("login") / "argc"), "2");
}

// The login.* control files script the sign-in run. Expected readiness keeps the executable, all
// output lines joined with spaces, and the last line alone. Standard error is used when it has
// text, otherwise standard output. A signal exit with no output falls back to a fixed sentence,
// and a key's value is masked in both texts.
TEST_F(CodexMemoServiceIntegrationTest, Readiness) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    const fs::path codex = home / ".local/bin/codex";
    const struct {
        const char* name;
        const char* exitCode;
        const char* out;
        const char* err;
        CodexReadiness expected;
    } cases[] = {
        {"signed in",
         "0",
         "Logged in using ChatGPT\n",
         "",
         {Status::ready, codex, "Logged in using ChatGPT", "Logged in using ChatGPT"}},
        {"not signed in",
         "1",
         "",
         "WARNING: slow disk\nNot logged in\n",
         {Status::notLoggedIn, codex, "WARNING: slow disk Not logged in", "Not logged in"}},
        {"standard error before standard output",
         "1",
         "ignored",
         "  Not logged in  ",
         {Status::notLoggedIn, codex, "Not logged in", "Not logged in"}},
        {"killed by a signal, nothing printed",
         "137",
         "",
         "",
         {Status::notLoggedIn, codex, "Codex login status failed.", "Codex login status failed."}},
        {"secrets masked",
         "2",
         "",
         "OPENAI_API_KEY=sk-abcdefghijklmnop invalid",
         {Status::notLoggedIn, codex, "OPENAI_API_KEY=<redacted> invalid",
          "OPENAI_API_KEY=<redacted> invalid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script("login.exit", c.exitCode);
        script("login.stdout", c.out);
        script("login.stderr", c.err);
        EXPECT_EQ(service.checkReadiness(), c.expected);
    }
}

TEST_F(CodexMemoServiceIntegrationTest, MemoRunArgumentsPromptRequestAndAnswer) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    // Blank lines around the answer are tolerated.
    script("exec.stdout", std::string("\n\n") + kAnswer + "\n\n");

    TranscriptDocument transcript;
    transcript.sessionID = Uuid::generate();
    transcript.segments = {segment(0, 12, "B", "Hello / there"), segment(12, 20.5, "A", "Hi."),
                           segment(20.5, 30, "B", "Caf\xc3\xa9\nnext line")};

    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    // The padded model id reaches the command trimmed, as gpt-5-codex.
    const auto memo = service.generateMemo(transcript, "  gpt-5-codex \n");
    ASSERT_TRUE(memo.has_value()) << memo.error().description();

    const auto args = arguments(log("exec"));
    ASSERT_EQ(args.size(), 14u);
    // args[10] follows --cd: a folder under TMPDIR named with a fixed prefix and an upper-case
    // UUID.
    const fs::path runFolder = args[10];
    const std::string folderName = runFolder.filename().string();
    ASSERT_TRUE(folderName.starts_with("VuzadAdoze-Codex-")) << runFolder;
    const std::string uuidText = folderName.substr(std::string("VuzadAdoze-Codex-").size());
    const auto uuid = Uuid::parse(uuidText);
    ASSERT_TRUE(uuid.has_value()) << runFolder;
    EXPECT_EQ(uuid->toString(), uuidText) << "upper-case form";
    EXPECT_EQ(runFolder.parent_path(), temporary);
    const std::string expectedPrompt =
        "You are generating a structured meeting memo for a personal macOS voice memo app.\n"
        "Use the structured JSON request provided on stdin. Preserve useful details, but do not invent "
        "facts.\n"
        "Return only JSON matching the requested output schema.\n"
        "Set suggestedTitle to a concise, filesystem-friendly title for this recording. Do not include dates "
        "or "
        "timestamps; the app will add them.\n"
        "Set tags to short reusable search/filter labels, not full sentences.\n"
        "\n"
        "Request metadata:\n"
        "- App version: 9.9 (1)\n"
        "- Language hint: auto\n"
        "- Speakers: A, B\n"
        "- Transcript format: JSON array of segments with start, end, speakerLabel, and text fields";
    EXPECT_EQ(args, (std::vector<std::string>{
                        "exec", "--model", "gpt-5-codex", "-c", "model_reasoning_effort=\"medium\"",
                        "--ephemeral", "--skip-git-repo-check", "--sandbox", "workspace-write", "--cd",
                        runFolder.string(), "--output-schema",
                        (runFolder / "codex-memo-response.schema.json").string(), expectedPrompt}));
    // Pins the length of the prompt's fixed opening: the app version value begins at offset 479.
    EXPECT_EQ(expectedPrompt.find("- App version: "), 479u - std::string("- App version: ").size());

    // Where and how the run happened: inside its private folder, with the schema beside it.
    EXPECT_EQ(test::readFile(log("exec") / "cwd"), runFolder.string() + "\n");
    // The run folder is private to the user (700) and the schema file in it is 600. Both are gone
    // once the call returns, leaving TMPDIR empty.
    EXPECT_EQ(test::readFile(log("exec") / "cwd-mode"), "700\n");
    EXPECT_EQ(test::readFile(log("exec") / "schema-mode"), "600\n");
    EXPECT_EQ(test::readFile(log("exec") / "schema"), std::string(codexMemoJSONSchema));
    // The memo run gets exactly the environment the sign-in check got.
    EXPECT_EQ(environment(log("exec")), environment(log("login")));
    EXPECT_FALSE(fs::exists(runFolder));
    EXPECT_TRUE(fs::is_empty(temporary));

    // The request: compact JSON on standard input.
    const std::string stdinText = test::readFile(log("exec") / "stdin");
    // The line feed in the third segment's text is escaped, so the whole request arrives on one
    // line.
    EXPECT_EQ(stdinText.find('\n'), std::string::npos) << "a line feed inside a text is escaped";
    const auto request = nlohmann::json::parse(stdinText);
    EXPECT_EQ(request,
              nlohmann::json::parse(R"json({"appVersion":"9.9 (1)","desiredSchema":"CodexMemoResponse v1",
        "speakerMap":["A","B"],"transcript":[
        {"start":0,"end":12,"speakerLabel":"B","text":"Hello / there"},
        {"start":12,"end":20.5,"speakerLabel":"A","text":"Hi."},
        {"start":20.5,"end":30,"speakerLabel":"B","text":"Caf\u00e9\nnext line"}]})json"));

    // The answer, copied unchanged, with the hash of the transcript's plain text.
    EXPECT_EQ(memo->suggestedTitle, "Budget review");
    EXPECT_EQ(memo->summary, "We agreed.");
    EXPECT_EQ(memo->bulletPoints, (std::vector<std::string>{"One", ""}));
    EXPECT_EQ(memo->topics, (std::vector<std::string>{"Budget"}));
    EXPECT_TRUE(memo->actionItems.empty());
    EXPECT_EQ(memo->decisions, (std::vector<std::string>{"Ship"}));
    EXPECT_EQ(memo->questions, (std::vector<std::string>{"When?"}));
    EXPECT_EQ(memo->tags, (std::vector<std::string>{"finance"}));
    // The hash is the SHA-256 hex digest of the transcript's plain text.
    EXPECT_EQ(memo->sourceTranscriptHash, Sha256::hexDigest(transcript.plainText()));
    EXPECT_EQ(memo->memoHarness, MemoHarness::codex);
    // generatedAt must be no earlier than one second before the call began.
    EXPECT_GE(memo->generatedAt, before);
    // The sign-in check runs before every memo run.
    EXPECT_EQ(calls(), "login\nexec\n");
}

// A blank or empty model id falls back to gpt-5.4-mini. With no hint the prompt shows auto and the
// request leaves languageHint out, while an empty hint is printed empty and still sent. Speakers
// list only non-empty labels, sorted with upper case first, so b and B give "B, b".
TEST_F(CodexMemoServiceIntegrationTest, ModelLanguageAndSpeakerLines) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    script("exec.stdout", kAnswer);
    const struct {
        const char* name;
        std::string modelId;
        std::optional<std::string> languageHint;
        std::vector<TranscriptSegment> segments;
        const char* model;
        const char* metadata; // prompt lines 9 and 10
        bool requestHasHint;
    } cases[] = {
        {"blank model id",
         "   ",
         std::nullopt,
         {},
         "gpt-5.4-mini",
         "- Language hint: auto\n- Speakers: \n",
         false},
        {"empty model id",
         "",
         "pt",
         {segment(0, 1, "", "x")},
         "gpt-5.4-mini",
         "- Language hint: pt\n- Speakers: \n",
         true},
        {"empty hint",
         "o4",
         "",
         {segment(0, 1, "b", "x"), segment(1, 2, "B", "y")},
         "o4",
         "- Language hint: \n- Speakers: B, b\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptDocument transcript;
        transcript.languageHint = c.languageHint;
        transcript.segments = c.segments;
        ASSERT_TRUE(service.generateMemo(transcript, c.modelId).has_value());
        const auto args = arguments(log("exec"));
        ASSERT_EQ(args.size(), 14u);
        // args[2] is the value after --model, and args[13] is the prompt.
        EXPECT_EQ(args[2], c.model);
        EXPECT_NE(args[13].find(std::string("- App version: 9.9 (1)\n") + c.metadata +
                                "- Transcript format: JSON array"),
                  std::string::npos)
            << args[13];
        const auto request = nlohmann::json::parse(test::readFile(log("exec") / "stdin"));
        EXPECT_EQ(request.contains("languageHint"), c.requestHasHint);
        EXPECT_EQ(request.at("transcript").size(), c.segments.size());
    }
}

// Each row scripts a failed run or an answer that is not a valid memo, and every row must leave
// TMPDIR empty. Failures give executionFailed with a detail from standard error when it has text,
// else from standard output. Paths in the detail are masked as <path>, and a fixed sentence is
// used when both streams are empty.
TEST_F(CodexMemoServiceIntegrationTest, FailedRunsAndRefusedAnswersLeaveNoRunFolder) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    const struct {
        const char* name;
        const char* exitCode;
        std::string out;
        std::string err;
        CodexMemoError expected;
        bool banner = false; // whether the CLI writes its banner to standard error first
    } cases[] = {
        {"exit 1, only standard output", "1", "model overloaded\n", "",
         CodexMemoError::executionFailed("model overloaded")},
        {"exit 1, nothing printed", "1", "", "",
         CodexMemoError::executionFailed("Codex exited without usable diagnostics.")},
        {"exit 1, standard error wins", "1", "out", "err at /tmp/secret/file",
         CodexMemoError::executionFailed("err at <path>")},
        // The CLI as it is: banner, prompt and request first, its error lines after them.
        {"refused key", "1", "", "ERROR: unexpected status 401 Unauthorized: Incorrect API key provided\n",
         CodexMemoError::executionFailed(
             "ERROR: unexpected status 401 Unauthorized: Incorrect API key provided"),
         true},
        {"dropped stream", "1", "",
         "ERROR: Reconnecting... 1/5\nnoise\nERROR: stream disconnected before completion: idle timeout\n",
         CodexMemoError::executionFailed("ERROR: stream disconnected before completion: idle timeout"), true},
        {"text before the JSON", "0", std::string("Here is your memo:\n") + kAnswer, "",
         CodexMemoError::invalidJSON("")},
        {"text after the JSON", "0", std::string(kAnswer) + "\nDone.", "", CodexMemoError::invalidJSON("")},
        {"two objects", "0", std::string(kAnswer) + kAnswer, "", CodexMemoError::invalidJSON("")},
        {"a key missing", "0",
         R"({"suggestedTitle":"t","summary":"s","bulletPoints":[],"topics":[],"actionItems":[],
            "decisions":[],"questions":[]})",
         "", CodexMemoError::invalidJSON("")},
        {"nothing at all", "0", "\n", "", CodexMemoError::invalidJSON("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script("exec.exit", c.exitCode);
        script("exec.stdout", c.out);
        script("exec.stderr", c.err);
        // exec.quiet silences the fake CLI's banner. In banner rows the detail must still be the
        // last ERROR line, past the reconnect notice and noise.
        if (c.banner) {
            fs::remove(control() / "exec.quiet");
        } else {
            script("exec.quiet", "");
        }
        const auto memo = service.generateMemo(TranscriptDocument{}, "");
        ASSERT_FALSE(memo.has_value());
        const auto* error = memo.error().as<CodexMemoError>();
        ASSERT_NE(error, nullptr) << memo.error().description();
        EXPECT_EQ(error->kind(), c.expected.kind());
        // Invalid answers are checked only by kind, sentence and a non-empty detail; the reader's
        // own wording is not pinned.
        if (c.expected.kind() == CodexMemoError::Case::invalidJSON) {
            EXPECT_TRUE(error->description().starts_with("Codex returned invalid memo JSON. "));
            EXPECT_FALSE(error->detail().empty());
        } else {
            EXPECT_EQ(*error, c.expected);
        }
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

TEST_F(CodexMemoServiceIntegrationTest, AFailedRunWithoutErrorLinesNeverShowsWhatWasSent) {
    // Only the banner: the error falls back to standard error, less the prompt and the request.
    installScript("fake-codex.sh", home / ".local/bin/codex");
    script("exec.exit", "1");
    TranscriptDocument transcript;
    transcript.segments = {segment(0, 4, "Ana", "The merger closes on Friday.")};
    const auto memo = service.generateMemo(transcript, "");
    ASSERT_FALSE(memo.has_value());
    const auto* error = memo.error().as<CodexMemoError>();
    ASSERT_NE(error, nullptr) << memo.error().description();
    EXPECT_EQ(error->kind(), CodexMemoError::Case::executionFailed);
    // The detail keeps the banner on one line, from its header to where the prompt begins, so
    // neither the speaker label nor the spoken text appears.
    EXPECT_TRUE(error->detail().starts_with("OpenAI Codex v0.171.0 (research preview) --------"))
        << error->detail();
    EXPECT_TRUE(error->detail().ends_with("reasoning summaries: auto -------- user")) << error->detail();
    EXPECT_EQ(error->detail().find("merger"), std::string::npos);
    EXPECT_EQ(error->detail().find("Ana"), std::string::npos);
}

// A failed sign-in stops generateMemo with notLoggedIn carrying standard error. exec never runs,
// and no run folder is made.
TEST_F(CodexMemoServiceIntegrationTest, NotSignedInFailsBeforeAnyRunFolder) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    script("login.exit", "1");
    script("login.stderr", "Not logged in");
    const auto memo = service.generateMemo(TranscriptDocument{}, "");
    ASSERT_FALSE(memo.has_value());
    ASSERT_NE(memo.error().as<CodexMemoError>(), nullptr);
    EXPECT_EQ(*memo.error().as<CodexMemoError>(), CodexMemoError::notLoggedIn("Not logged in"));
    EXPECT_EQ(calls(), "login\n");
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(CodexMemoServiceIntegrationTest, CancellingTheMemoRunKillsItAndRemovesTheFolder) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    // exec.sleep keeps the fake run asleep for 30 seconds.
    script("exec.sleep", "30");
    std::stop_source stop;
    std::jthread canceller([&] {
        // Wait until the memo run has started (its log folder appears), then stop it.
        for (int i = 0; i < 200 && !fs::exists(log("exec") / "cwd-mode"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto memo = service.generateMemo(TranscriptDocument{}, "", stop.get_token());
    ASSERT_FALSE(memo.has_value());
    // Cancelling surfaces the runner's cancelled error. Returning in under 20 seconds, well before
    // the 30-second sleep ends, shows the child was stopped rather than awaited, and the run
    // folder is still removed.
    const auto* error = memo.error().as<ProcessRunnerError>();
    ASSERT_NE(error, nullptr) << memo.error().description();
    EXPECT_EQ(error->kind(), ProcessRunnerError::Case::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Models come from `codex debug models` run in the library folder, with no sign-in check. Entries
// with visibility hide are dropped. Display names are reformatted, so gpt-5.4-mini becomes
// GPT-5.4-Mini, and a blank name falls back to the slug, giving Codex-Mini. A null description
// stays absent.
TEST_F(CodexMemoServiceIntegrationTest, ModelCatalog) {
    installScript("fake-codex.sh", home / ".local/bin/codex");
    script("models.stdout", R"({"models":[
        {"slug":"gpt-5.4-mini","display_name":"gpt-5.4-mini","description":"Small.","visibility":"list"},
        {"slug":"internal","display_name":"Internal","visibility":"hide"},
        {"slug":"codex-mini","display_name":"  ","description":null,"visibility":"list"}]})");
    const auto models = service.availableModels();
    ASSERT_TRUE(models.has_value()) << models.error().description();
    EXPECT_EQ(*models, (std::vector<CodexModelOption>{{"gpt-5.4-mini", "GPT-5.4-Mini", "Small."},
                                                      {"codex-mini", "Codex-Mini", std::nullopt}}));
    EXPECT_EQ(arguments(log("models")), (std::vector<std::string>{"debug", "models"}));
    EXPECT_EQ(test::readFile(log("models") / "cwd"), library.string() + "\n");
    EXPECT_EQ(calls(), "models\n") << "no sign-in check";

    // A catalog larger than the 1 MiB other runs keep (today's is 0.9 MiB and growing) still reads.
    {
        std::string large = R"({"models":[)";
        int entries = 0;
        // Builds over 3 MiB of catalog from entries with 1000-character descriptions; entries
        // counts them so the size check can add the final one.
        while (large.size() < 3 * 1024 * 1024) {
            large += R"({"slug":"model-)" + std::to_string(entries++) + R"(","display_name":"Model",)" +
                     R"("description":")" + std::string(1000, 'd') + R"(","visibility":"list"},)";
        }
        large += R"({"slug":"last","display_name":"Last","visibility":"list"}]})";
        script("models.stdout", large);
        const auto many = service.availableModels();
        ASSERT_TRUE(many.has_value()) << many.error().description();
        EXPECT_EQ(many->size(), static_cast<std::size_t>(entries) + 1);
        EXPECT_EQ(many->back().slug, "last");
    }

    // A silent exit 1 gives a fixed detail. A warning line before the JSON, or an entry without
    // display_name, fails reading and carries the reader's own description.
    const struct {
        const char* name;
        const char* exitCode;
        std::string out;
        const char* detail; // nullptr: the reader's own description
    } failures[] = {
        {"exit 1, nothing printed", "1", "", "Codex exited without usable model catalog diagnostics."},
        {"warning line before the JSON", "0", "WARNING: stale cache\n{\"models\":[]}", nullptr},
        {"entry without a display name", "0", R"({"models":[{"slug":"a","visibility":"list"}]})", nullptr},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        script("models.exit", c.exitCode);
        script("models.stdout", c.out);
        const auto failed = service.availableModels();
        ASSERT_FALSE(failed.has_value());
        const auto* error = failed.error().as<CodexMemoError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), CodexMemoError::Case::modelCatalogUnavailable);
        if (c.detail != nullptr) {
            EXPECT_EQ(error->detail(), c.detail);
        } else {
            EXPECT_FALSE(error->detail().empty());
        }
    }

    // Once the installed copy is removed, the catalog reports codexNotFound, unless a system-wide
    // copy would still be found.
    fs::remove(home / ".local/bin/codex");
    if (!anyExists({"/opt/homebrew/bin/codex", "/usr/local/bin/codex"})) {
        const auto missing = service.availableModels();
        ASSERT_FALSE(missing.has_value());
        ASSERT_NE(missing.error().as<CodexMemoError>(), nullptr);
        EXPECT_EQ(*missing.error().as<CodexMemoError>(), CodexMemoError::codexNotFound());
    }
}

// The fake npm sits in .volta/bin. Its payload is the fake codex, and the install-to file, written
// only for rows that install, names where that copy should appear.
TEST_F(CodexMemoServiceIntegrationTest, Install) {
    const fs::path npm = home / ".volta/bin/npm";
    installScript("fake-npm.sh", npm);
    test::writeFile(control(".fake-npm") / "payload", test::readFile(kFixtures / "fake-codex.sh"));
    const bool systemCodex = anyExists({"/opt/homebrew/bin/codex", "/usr/local/bin/codex"});

    struct Case {
        const char* name;
        const char* exitCode;
        const char* err;
        bool installs;
        std::optional<Status> readiness;        // on success
        std::optional<CodexInstallError> error; // on failure
    };
    // Exit 0 returns the readiness found afterwards, which is cliMissing if nothing appeared. A
    // non-zero exit gives installationFailed with standard error lines joined by spaces and a
    // token value masked, or a fixed sentence when nothing was printed.
    const Case cases[] = {
        {"installs and is ready", "0", "", true, Status::ready, std::nullopt},
        {"exits 0 but codex is still missing", "0", "", false, Status::cliMissing, std::nullopt},
        {"exits 1 with diagnostics", "1", "npm ERR! code EACCES\nnpm ERR! token=abcdefgh12345 refused", false,
         std::nullopt,
         CodexInstallError::installationFailed("npm ERR! code EACCES npm ERR! token=<redacted> refused")},
        {"exits 1 silently", "1", "", false, std::nullopt,
         CodexInstallError::installationFailed("npm exited without usable diagnostics.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A system-wide codex would make the still-missing row ready, so that row is skipped then.
        if (c.readiness == Status::cliMissing && systemCodex) {
            continue;
        }
        fs::remove(home / ".local/bin/codex");
        fs::remove(control(".fake-npm") / "install-to");
        if (c.installs) {
            test::writeFile(control(".fake-npm") / "install-to", (home / ".local/bin/codex").string());
        }
        script("exit", c.exitCode, ".fake-npm");
        script("stderr", c.err, ".fake-npm");

        const auto result = service.installCodexCLI();
        const fs::path npmLog = control(".fake-npm") / "log";
        // npm gets plain global-install arguments, runs in the library folder, and gets the
        // support PATH led by npm's own folder.
        EXPECT_EQ(arguments(npmLog), (std::vector<std::string>{"i", "-g", "@openai/codex"}));
        EXPECT_EQ(test::readFile(npmLog / "cwd"), library.string() + "\n");
        EXPECT_EQ(environment(npmLog).at("PATH"), supportPath(npm.parent_path()));
        if (c.readiness) {
            ASSERT_TRUE(result.has_value()) << result.error().description();
            EXPECT_EQ(result->status, *c.readiness);
        } else {
            ASSERT_FALSE(result.has_value());
            ASSERT_NE(result.error().as<CodexInstallError>(), nullptr) << result.error().description();
            EXPECT_EQ(*result.error().as<CodexInstallError>(), *c.error);
        }
    }

    fs::remove(npm);
    // With no npm left anywhere it looks, the install reports npmNotFound with its fixed advice.
    if (!anyExists({"/opt/homebrew/bin/npm", "/usr/local/bin/npm", "/usr/bin/npm"})) {
        const auto missing = service.installCodexCLI();
        ASSERT_FALSE(missing.has_value());
        ASSERT_NE(missing.error().as<CodexInstallError>(), nullptr);
        EXPECT_EQ(*missing.error().as<CodexInstallError>(), CodexInstallError::npmNotFound());
        EXPECT_EQ(missing.error().description(), "npm was not found. Install Node.js/npm, then try again.");
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
