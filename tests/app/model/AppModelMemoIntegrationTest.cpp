// The memo harnesses in the model on the real services, against the fake `codex` and `npm`
// scripts of tests/fixtures/codex in a fake home: installs, the model asked for, and the memo at
// the end of a session's road.
#include "app/model/AppModel.h"

#include "MemoToolHome.h"
#include "app/model/AppReadiness.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::MemoToolHome;
using test::waitUntil;

// The model list the fake codex prints. gpt-5.4-mini is the model sent whenever the stored choice
// cannot be used (see TheModelAskedForFollowsTheList).
constexpr const char* kCatalog =
    R"({"models":[{"slug":"gpt-5.4-mini","display_name":"gpt-5.4-mini","visibility":"list"},)"
    R"({"slug":"gpt-5.5","display_name":"gpt-5.5","visibility":"list"}]})";

// An install ends once npm has run and the installed tool has answered its own check, and the
// readiness and model list that follow run that tool again: on a fresh home the OpenCode check
// lists credentials and models one after the other, each taking as long as the program allows it
// on a loaded machine. A wait for either gets that much, and the usual wait for npm besides.
constexpr auto kToolCheckWait = AppReadiness::kOpenCodeReadinessLimit + std::chrono::seconds(10);

// A memo in the JSON shape the harness parses. Only the suggested title varies. Its "finance" tag
// is what the library's tag list and tag search pick up later.
std::string answer(const std::string& title) {
    return R"({"suggestedTitle":")" + title +
           R"(","summary":"We agreed.","bulletPoints":["One"],"topics":["Budget"],"actionItems":[],)"
           R"("decisions":["Ship"],"questions":[],"tags":["finance"]})";
}

// In each case the fake npm is steered through files in its control folder. The install then runs
// from the confirmation to its end, and the test checks npm's arguments, the banner and the final
// state. On success it also checks where the following readiness check finds the tool.
TEST(AppModelMemoIntegrationTest, InstallsAnAgentToolThroughNpm) {
    constexpr auto codex = MemoHarness::codex;
    constexpr auto opencode = MemoHarness::opencode;
    struct Case {
        const char* name;
        MemoHarness harness;
        bool blockedPrefix; // npm's global folder lies below a regular file
        const char* npmExit;
        const char* npmErr;
        // Whether the fake npm leaves a working tool at the install path. Without one, the install
        // ends failed with the "not ready yet" banner, because its check finds no tool.
        bool installs;
        CodexInstallState::Case state;
        const char* banner;
    };
    // In the npm-refuses case, the banner folds stderr's line break into a space and redacts the
    // token value.
    const Case cases[] = {
        {"installs a ready tool", codex, false, "0", "", true, CodexInstallState::Case::idle,
         "Codex CLI was installed. Sign in if Codex asks for authentication."},
        {"installs into the user's folder", codex, true, "0", "", true, CodexInstallState::Case::idle,
         "Codex CLI was installed. Sign in if Codex asks for authentication."},
        {"OpenCode into the user's folder", opencode, true, "0", "", true, CodexInstallState::Case::idle,
         "OpenCode CLI was installed. Add or refresh provider credentials if OpenCode asks for "
         "authentication."},
        {"leaves no tool behind", codex, false, "0", "", false, CodexInstallState::Case::failed,
         "Codex CLI was installed, but is not ready yet. Codex CLI was not found."},
        {"npm refuses", codex, false, "1", "npm ERR! code EACCES\nnpm ERR! token=abcdefgh12345 refused",
         false, CodexInstallState::Case::failed,
         "Could not install Codex CLI. The npm install command failed. npm ERR! code EACCES npm ERR! "
         "token=<redacted> refused"},
    };
    // A fresh fake home for each case, so no installed tool or control file carries over into the
    // next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool isCodex = c.harness == codex;
        MemoToolHome tools;
        MemoToolHome::installScript("fake-npm.sh", tools.home / ".volta/bin/npm");
        const fs::path userPrefix = tools.home / ".local";
        // The fake npm reports a global prefix below a regular file, so the global folder cannot
        // be made. The expected command then gains --prefix with the home's .local folder.
        if (c.blockedPrefix) {
            test::writeFile(tools.fixture.dir / "blocker", "a file, not a folder");
            test::writeFile(tools.npmControl() / "prefix",
                            (tools.fixture.dir / "blocker/npm").string() + "\n");
        }
        // The install path below the home's .local folder. In the unblocked cases too, the fake
        // npm is told to write here, and the readiness check must find the tool at this path.
        const fs::path tool = userPrefix / (isCodex ? "bin/codex" : "bin/opencode");
        if (c.installs) {
            test::writeFile(tools.npmControl() / "install-to", tool.string());
            // The payload is the fake tool script itself. The control files that follow give it a
            // signed-in login, the model list and, for opencode, its credential and model answers.
            test::writeFile(
                tools.npmControl() / "payload",
                test::readFile(test::fixturesDir() / (isCodex ? "codex/fake-codex.sh" : "fake-opencode")));
            test::writeFile(tools.codexControl() / "login.stdout", "Logged in using ChatGPT\n");
            test::writeFile(tools.codexControl() / "models.stdout", kCatalog);
            const fs::path answers = test::fixturesDir() / "opencode";
            test::writeFile(tools.home / ".fake-opencode/auth.out",
                            test::readFile(answers / "auth-list.txt"));
            test::writeFile(tools.home / ".fake-opencode/models.out", test::readFile(answers / "models.txt"));
        }
        // This case's exit code and stderr for the fake npm. A non-zero exit gives the "Could not
        // install" banner.
        test::writeFile(tools.npmControl() / "exit", c.npmExit);
        test::writeFile(tools.npmControl() / "stderr", c.npmErr);
        auto model = tools.model();
        ASSERT_TRUE(model);
        // These lambdas read the chosen harness each time they are called, so the waits below
        // always see the live install state and list.
        const auto state = [&] {
            return isCodex ? model->harnesses().install(MemoHarness::codex).state()
                           : model->harnesses().install(MemoHarness::opencode).state();
        };
        const auto options = [&] {
            return isCodex ? model->harnesses().catalog(MemoHarness::codex).options()
                           : model->harnesses().catalog(MemoHarness::opencode).options();
        };

        // installHarness does not start npm. It opens the confirmation, so the guide still shows
        // and the confirmation is presented before anything runs.
        model->harnesses().installHarness(c.harness);
        EXPECT_TRUE(model->harnesses().shouldShowInstallGuide()) << "the tool is missing";
        EXPECT_TRUE(isCodex ? model->harnesses().install(MemoHarness::codex).isConfirmationPresented()
                            : model->harnesses().install(MemoHarness::opencode).isConfirmationPresented());
        // The install command is worked out in the background, so the test waits for it to appear
        // before comparing it.
        ASSERT_TRUE(
            waitUntil([&] { return model->harnesses().install(c.harness).installCommand().has_value(); }));
        // The command the window shows is "npm" and these arguments joined by single spaces. A
        // blocked prefix adds --prefix and the home's .local path after the package name.
        std::vector<std::string> expected{"i", "-g", isCodex ? "@openai/codex" : "opencode-ai"};
        if (c.blockedPrefix) {
            expected.insert(expected.end(), {"--prefix", userPrefix.string()});
        }
        std::string command = "npm";
        for (const auto& argument : expected) {
            command += " " + argument;
        }
        EXPECT_EQ(*model->harnesses().install(c.harness).installCommand(), QString::fromStdString(command));

        // confirm starts the install in the background, and the state already reads installing on
        // the very next line.
        isCodex ? model->harnesses().install(MemoHarness::codex).confirm()
                : model->harnesses().install(MemoHarness::opencode).confirm();
        EXPECT_EQ(state(), CodexInstallState::installing());
        // kToolCheckWait covers npm and the installed tool's own check, both of which can be slow
        // on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return state() != CodexInstallState::installing(); }, kToolCheckWait));
        // The fake npm logs the arguments it actually received, so this checks that the command
        // which ran is the one that was shown.
        EXPECT_EQ(MemoToolHome::arguments(tools.npmControl() / "log"), expected);
        EXPECT_EQ(model->bannerMessage(), QString::fromUtf8(c.banner));
        // On failure, the state carries the same sentence as the banner and the guide stays up. No
        // follow-up readiness check is awaited.
        if (c.state == CodexInstallState::Case::failed) {
            EXPECT_EQ(state(), CodexInstallState::failed(c.banner));
            EXPECT_TRUE(model->harnesses().shouldShowInstallGuide());
            continue;
        }
        // The readiness check that follows finds the tool where npm put it, and the list loads.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Idle alone is not enough: the readiness refresh must also have ended and the
                // list must be non-empty, which shows that the installed tool answered.
                return state() == CodexInstallState::idle() &&
                       !model->readiness().runtimeReadiness().isRefreshing && !options().empty();
            },
            kToolCheckWait));
        EXPECT_FALSE(model->harnesses().shouldShowInstallGuide());
        // The service's own check must resolve the executable to the exact path npm wrote, under
        // the user prefix.
        EXPECT_EQ(isCodex ? tools.codex->checkReadiness().executableURL
                          : tools.openCode->checkReadiness().executableURL,
                  tool);
    }
}

// In both cases the global prefix is blocked, so the install falls back to --prefix in the user's
// folder. When npm names its global config file, the model must pass it on with --globalconfig.
// Without it, the fake npm fails with a certificate error, as the real one would.
TEST(AppModelMemoIntegrationTest, AnInstallIntoTheUsersFolderKeepsNpmsGlobalSettings) {
    // npm's global folder is root's, and its global configuration there holds the certificate
    // that this machine's network needs; npm fails without it.
    struct Case {
        const char* name;
        bool npmNamesItsGlobalConfig;
        CodexInstallState::Case state;
        const char* banner;
    };
    const Case cases[] = {
        {"npm names its global configuration", true, CodexInstallState::Case::idle,
         "OpenCode CLI was installed. Add or refresh provider credentials if OpenCode asks for "
         "authentication."},
        {"npm does not say", false, CodexInstallState::Case::failed,
         "Could not install OpenCode CLI. The npm install command failed. npm error code "
         "SELF_SIGNED_CERT_IN_CHAIN npm error errno SELF_SIGNED_CERT_IN_CHAIN npm error request to "
         "https://registry.npmjs.org/ failed, reason: self-signed certificate in certificate chain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoToolHome tools;
        MemoToolHome::installScript("fake-npm.sh", tools.home / ".volta/bin/npm");
        // The global config sits under the fake root and holds the cafile line. The fake npm
        // refuses to install unless it receives that line (needs-setting).
        const fs::path globalConfig = tools.fixture.dir / "usr/etc/npmrc";
        const std::string setting = "cafile=" + (tools.fixture.dir / "usr/share/corporate-ca.pem").string();
        test::writeFile(globalConfig, "fund=false\n" + setting + "\n");
        test::writeFile(tools.npmControl() / "needs-setting", setting);
        test::writeFile(tools.fixture.dir / "blocker", "a file, not a folder");
        // A prefix below a regular file forces the install into the user's folder.
        test::writeFile(tools.npmControl() / "prefix", (tools.fixture.dir / "blocker/usr").string() + "\n");
        // Only in this case does the fake npm report its global config path. Otherwise the model
        // has no file to pass on.
        if (c.npmNamesItsGlobalConfig) {
            test::writeFile(tools.npmControl() / "globalconfig", globalConfig.string() + "\n");
        }
        // Names the binary the fake npm installs under the prefix's bin folder.
        test::writeFile(tools.npmControl() / "bin-name", "opencode");
        test::writeFile(tools.npmControl() / "payload",
                        test::readFile(test::fixturesDir() / "fake-opencode"));
        const fs::path answers = test::fixturesDir() / "opencode";
        test::writeFile(tools.home / ".fake-opencode/auth.out", test::readFile(answers / "auth-list.txt"));
        test::writeFile(tools.home / ".fake-opencode/models.out", test::readFile(answers / "models.txt"));
        auto model = tools.model();
        ASSERT_TRUE(model);

        model->harnesses().installHarness(MemoHarness::opencode);
        ASSERT_TRUE(waitUntil(
            [&] { return model->harnesses().install(MemoHarness::opencode).installCommand().has_value(); }));
        // The expected command always has --prefix. --globalconfig is appended after it only when
        // npm named the file.
        std::vector<std::string> expected{"i", "-g", "opencode-ai", "--prefix",
                                          (tools.home / ".local").string()};
        if (c.npmNamesItsGlobalConfig) {
            expected.insert(expected.end(), {"--globalconfig", globalConfig.string()});
        }
        std::string command = "npm";
        for (const auto& argument : expected) {
            command += " " + argument;
        }
        EXPECT_EQ(*model->harnesses().install(MemoHarness::opencode).installCommand(),
                  QString::fromStdString(command));

        model->harnesses().install(MemoHarness::opencode).confirm();
        ASSERT_TRUE(waitUntil(
            [&] {
                return model->harnesses().install(MemoHarness::opencode).state() !=
                       CodexInstallState::installing();
            },
            kToolCheckWait));
        EXPECT_EQ(MemoToolHome::arguments(tools.npmControl() / "log"), expected);
        // In the failing case, the fake npm's certificate error lines are folded into one banner
        // sentence after "The npm install command failed."
        EXPECT_EQ(model->bannerMessage(), QString::fromUtf8(c.banner));
        if (c.state == CodexInstallState::Case::failed) {
            EXPECT_EQ(model->harnesses().install(MemoHarness::opencode).state(),
                      CodexInstallState::failed(c.banner));
            continue;
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return model->harnesses().install(MemoHarness::opencode).state() ==
                           CodexInstallState::idle() &&
                       !model->readiness().runtimeReadiness().isRefreshing &&
                       !model->harnesses().catalog(MemoHarness::opencode).options().empty();
            },
            kToolCheckWait));
        // Running the tool's own check confirms it is ready at the home's .local bin folder, where
        // --prefix sent it.
        const OpenCodeReadiness readiness = tools.openCode->checkReadiness();
        EXPECT_EQ(readiness.status, OpenCodeReadiness::Status::ready) << readiness.detail;
        EXPECT_EQ(readiness.executableURL, tools.home / ".local/bin/opencode");
    }
}

// A fixture session whose recorded and converted files lie in its folder, with a saved transcript.
struct MemoSession {
    // Builds a session that is already past transcription: both audio files sit in the store's
    // session folder and a transcript is saved. There is no memo or error yet. The state defaults
    // to memoGenerating.
    RecordingSession session;
    TranscriptDocument transcript;

    explicit MemoSession(FileStore& store, ProcessingState state = ProcessingState::memoGenerating) {
        session = test::fullSession("Untitled", "2026-03-04T05:06:07Z");
        // The store's folder for this session. The audio must lie inside it, because the rename
        // after a memo refuses files outside it (see the audioOutsideFolder case).
        const fs::path folder = *store.createSessionDirectory(session.id);
        session.originalAudioPath = (folder / "audio.m4a").string();
        session.normalizedAudioPath = (folder / "audio-16khz-mono.wav").string();
        test::writeFile(*session.originalAudioPath, "recorded");
        test::writeFile(*session.normalizedAudioPath, "converted");
        session.memoPath.reset();
        transcript = test::transcript(session.id, "We should ship on Friday.");
        // saveTranscript returns the path of the file it wrote, and the session points at that
        // path.
        session.transcriptPath = store.saveTranscript(transcript, session.id)->string();
        session.state = state;
        session.errorMessage.reset();
    }

    // Puts the session into the model's library, selects it and waits for its files to show.
    void showIn(AppModel& model) const {
        // updateSession puts the session in the library, select loads its transcript and memo, and
        // selectionSettled waits until those reads have come back.
        model.library().updateSession(session);
        model.library().select(session.id);
        EXPECT_TRUE(test::selectionSettled(model));
    }
};

// The answer's title has spaces around it. The session title comes back trimmed, while the saved
// memo keeps the title exactly as the tool gave it.
TEST(AppModelMemoIntegrationTest, TheMemoNamesTheSessionAndItsAudio) {
    MemoToolHome tools;
    tools.installCodex(answer(" Budget review "));
    auto model = tools.model();
    ASSERT_TRUE(model);
    MemoSession fixture(*tools.store);
    fixture.showIn(*model);

    test::runMemoTailToEnd(*model, fixture.session, fixture.transcript, MemoHarness::codex);

    const RecordingSession session = *model->library().selectedSession();
    EXPECT_EQ(session.title, "Budget review");
    EXPECT_EQ(session.state, ProcessingState::complete);
    EXPECT_EQ(session.statusMessage, std::optional<std::string>("Memo complete"));
    EXPECT_EQ(session.errorMessage, std::nullopt);
    // Both audio files are renamed after the title. For example, "budget-review" goes before
    // ".m4a", and before "-16khz-mono.wav" for the converted file. The files exist at the new
    // paths and the old paths are gone.
    for (const auto& [path, ending, old] :
         {std::tuple{session.originalAudioPath, "-budget-review.m4a", fixture.session.originalAudioPath},
          std::tuple{session.normalizedAudioPath, "-budget-review-16khz-mono.wav",
                     fixture.session.normalizedAudioPath}}) {
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->ends_with(ending)) << *path;
        EXPECT_TRUE(fs::exists(*path));
        EXPECT_FALSE(fs::exists(*old));
    }
    ASSERT_TRUE(session.memoPath);
    // The memo is saved as memo-v1.json, and the session's memo path points at it.
    EXPECT_EQ(fs::path(*session.memoPath).filename(), "memo-v1.json");
    const auto saved = tools.store->loadMemo(session.id);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->suggestedTitle, " Budget review ");
    ASSERT_TRUE(model->library().currentMemo());
    EXPECT_EQ(model->library().currentMemo()->summary, (*saved)->summary);
    // The cached memo carries the saved memo's transcript hash, so the cache entry matches the
    // file on disk.
    EXPECT_EQ(model->library().memoCache().at(session.id).sourceTranscriptHash,
              (*saved)->sourceTranscriptHash);
    // The new title and the memo's tag together make the session match a "Budget" search under the
    // "finance" tag.
    EXPECT_TRUE(model->library().sessionMatchesLibraryQuery(session, QStringLiteral("Budget"),
                                                            QStringLiteral("finance")));
    EXPECT_EQ(model->library().libraryTags(), std::vector<std::string>{"finance"});
    // The library on disk says the same.
    const auto stored = tools.store->loadSessions();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front(), session);
}

// Each case ends the memo step differently. In every case the transcript's path and bytes and both
// audio files stay as they were, and the banner starts with the case's sentence.
TEST(AppModelMemoIntegrationTest, AFailedOrUnusableAnswerLosesNothing) {
    struct Case {
        const char* name;
        const char* exitCode;
        std::string stdout;
        const char* stderr;
        // Moves the original audio out of the session folder, so the memo succeeds but the rename
        // after it is refused.
        bool audioOutsideFolder;
        ProcessingState state;
        const char* sentence; // the error sentence, or the banner of a memo that was kept
    };
    // With startsWith, only the sentence's start is checked. In the invalid-JSON case, the
    // parser's detail after it is left unchecked.
    const Case cases[] = {
        {"codex fails", "1", "", "ERROR: the model refused, token=abcdefgh12345", false,
         ProcessingState::memoFailed,
         "Codex memo generation failed. ERROR: the model refused, token=<redacted>"},
        {"answer is not the memo", "0", "Here is your memo!", "", false, ProcessingState::memoFailed,
         "Codex returned invalid memo JSON. "},
        {"audio outside the session's folder", "0", answer("Budget review"), "", true,
         ProcessingState::complete,
         "Memo was generated, but audio files could not be renamed: Audio file is outside this recording's "
         "storage directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoToolHome tools;
        tools.installCodex(c.stdout);
        test::writeFile(tools.codexControl() / "exec.exit", c.exitCode);
        test::writeFile(tools.codexControl() / "exec.stderr", c.stderr);
        test::writeFile(tools.codexControl() / "exec.quiet", "");
        auto model = tools.model();
        ASSERT_TRUE(model);
        MemoSession fixture(*tools.store);
        if (c.audioOutsideFolder) {
            fixture.session.originalAudioPath = (tools.fixture.dir / "elsewhere.m4a").string();
            test::writeFile(*fixture.session.originalAudioPath, "recorded");
        }
        // Read before the memo runs, so the comparison afterwards catches any rewrite of the
        // transcript, even one with the same path.
        const std::string transcriptBytes = test::readFile(*fixture.session.transcriptPath);
        fixture.showIn(*model);

        test::runMemoTailToEnd(*model, fixture.session, fixture.transcript, MemoHarness::codex);

        const RecordingSession session = *model->library().selectedSession();
        EXPECT_EQ(session.state, c.state);
        EXPECT_EQ(session.transcriptPath, fixture.session.transcriptPath);
        EXPECT_EQ(test::readFile(*session.transcriptPath), transcriptBytes);
        EXPECT_EQ(session.originalAudioPath, fixture.session.originalAudioPath);
        EXPECT_EQ(session.normalizedAudioPath, fixture.session.normalizedAudioPath);
        EXPECT_TRUE(fs::exists(*session.originalAudioPath));
        EXPECT_TRUE(fs::exists(*session.normalizedAudioPath));
        ASSERT_TRUE(model->bannerMessage());
        EXPECT_TRUE(model->bannerMessage()->startsWith(QString::fromUtf8(c.sentence)))
            << model->bannerMessage()->toStdString();
        // A failed memo keeps "Untitled", leaves no memo path, and stores the banner as the
        // session's error with the token redacted. A refused rename still completes: the title and
        // memo are kept, and only the banner reports the rename.
        if (c.state == ProcessingState::memoFailed) {
            EXPECT_EQ(session.errorMessage, model->bannerMessage()->toStdString());
            EXPECT_EQ(session.statusMessage,
                      std::optional<std::string>("Transcript saved. Memo generation failed."));
            EXPECT_EQ(session.title, "Untitled");
            EXPECT_EQ(session.memoPath, std::nullopt);
            EXPECT_FALSE(model->bannerMessage()->contains(QStringLiteral("abcdefgh12345")));
        } else {
            EXPECT_EQ(session.title, "Budget review");
            EXPECT_TRUE(session.memoPath);
            EXPECT_EQ(session.errorMessage, std::nullopt);
        }
    }
}

// The stored codex choice is sent with --model only when the loaded list holds it. An unloadable
// list, an unlisted choice or a choice of only spaces all fall back to gpt-5.4-mini.
TEST(AppModelMemoIntegrationTest, TheModelAskedForFollowsTheList) {
    struct Case {
        const char* name;
        const char* catalog; // none: the list cannot be loaded
        const char* stored;
        const char* asked;
    };
    const Case cases[] = {
        {"list not loadable, another model chosen", nullptr, "gpt-other", "gpt-5.4-mini"},
        {"list holds the choice", kCatalog, "gpt-5.5", "gpt-5.5"},
        {"list lacks the choice", kCatalog, "gpt-gone", "gpt-5.4-mini"},
        {"choice of spaces only", kCatalog, "   ", "gpt-5.4-mini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoToolHome tools;
        tools.installCodex(answer("Budget review"));
        test::writeFile(tools.codexControl() / "exec.quiet", "");
        if (c.catalog) {
            test::writeFile(tools.codexControl() / "models.stdout", c.catalog);
        } else {
            // A failing models command leaves the list unloadable. The stored choice is then not
            // trusted, as in the first case.
            test::writeFile(tools.codexControl() / "models.exit", "1");
        }
        // Written before the model is made, so the choice is read at start-up.
        tools.fixture.settings->setValue(AppHarnesses::kCodexMemoModelKey, QString::fromUtf8(c.stored));
        auto model = tools.model();
        ASSERT_TRUE(model);
        MemoSession fixture(*tools.store);
        fixture.showIn(*model);

        test::runMemoTailToEnd(*model, fixture.session, fixture.transcript, MemoHarness::codex);

        // The fake codex logs its exec arguments. The value right after --model is the model the
        // memo asked for.
        const auto args = MemoToolHome::arguments(tools.codexControl() / "log/exec");
        const auto flag = std::find(args.begin(), args.end(), "--model");
        ASSERT_NE(flag, args.end());
        ASSERT_NE(flag + 1, args.end());
        EXPECT_EQ(*(flag + 1), c.asked);
        EXPECT_EQ(model->library().selectedSession()->state, ProcessingState::complete);
    }
}

// A retry of a failed memo reruns only the memo step. The transcript file keeps both its bytes and
// its modification time.
TEST(AppModelMemoIntegrationTest, ARetryLeavesTheTranscriptFileAlone) {
    MemoToolHome tools;
    tools.installCodex(answer("Budget review"));
    auto model = tools.model();
    ASSERT_TRUE(model);
    MemoSession fixture(*tools.store, ProcessingState::memoFailed);
    fixture.session.errorMessage = "Codex memo generation failed. ";
    const std::string transcriptBytes = test::readFile(*fixture.session.transcriptPath);
    // Modification time as well as bytes, because rewriting the same bytes would still pass the
    // byte check.
    const auto modified = fs::last_write_time(*fixture.session.transcriptPath);
    fixture.showIn(*model);
    ASSERT_TRUE(model->library().currentTranscript());

    // retryMemo marks the model busy and sets the retrying status at once, before the memo has
    // run.
    model->memos().retryMemo();
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(model->library().selectedSession()->statusMessage,
              std::optional<std::string>("Retrying Codex memo"));
    // Up to thirty seconds for the fake codex to answer and the memo to be saved.
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }, std::chrono::seconds(30)));

    const RecordingSession session = *model->library().selectedSession();
    EXPECT_EQ(session.state, ProcessingState::complete);
    EXPECT_EQ(session.errorMessage, std::nullopt);
    EXPECT_EQ(session.title, "Budget review");
    EXPECT_EQ(test::readFile(*session.transcriptPath), transcriptBytes);
    EXPECT_EQ(fs::last_write_time(*session.transcriptPath), modified);
}

// The memo as OpenCode prints it: JSON events, the answer in a text part.
std::string openCodeEvents(const std::string& memo) {
    // Escapes quotes and backslashes so the memo JSON fits inside the event's text string. Every
    // other character is copied as is. answer() contains no line breaks, so the memo stays on one
    // event line.
    std::string escaped;
    for (const char c : memo) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    // Three events, one per line: a step start, a text part that carries the memo, and a step
    // finish.
    return R"({"type":"step_start","sessionID":"ses_1","part":{"id":"prt_1","type":"step-start"}})"
           "\n"
           R"({"type":"text","sessionID":"ses_1","part":{"id":"prt_2","type":"text","text":")" +
           escaped + "\"}}\n" +
           R"({"type":"step_finish","sessionID":"ses_1","part":{"id":"prt_3","type":"step-finish"}})"
           "\n";
}

// The opencode harness is chosen through settings. Each case fixes the model list and the stored
// choice, then checks which --model the run received, if any, and how the session ends.
TEST(AppModelMemoIntegrationTest, OpenCodeWritesTheMemoWithTheModelChosenForIt) {
    // The first lower-case gpt slug here is openai/gpt-4.1, because the upper-case entry ahead of
    // it is skipped (see the fourth case).
    constexpr const char* kModels = "anthropic/claude-sonnet-4\nopenai/GPT-5-CAPS\nopenai/gpt-4.1\n";
    struct Case {
        const char* name;
        const char* models; // none: the list cannot be loaded
        const char* stored;
        std::optional<std::string> asked; // none: no model is named, the tool picks its own
        const char* exitCode;
        ProcessingState state;
        const char* sentence; // the banner's start on failure
    };
    // Without a list, a stored choice is trimmed and sent unchecked. When the choice is gone from
    // the list, openai/gpt-5.2 is sent even though gpt-4.1 is listed first.
    const Case cases[] = {
        {"nothing chosen, no list: the tool's own default", nullptr, "", std::nullopt, "0",
         ProcessingState::complete, nullptr},
        {"a choice is asked for unchecked without a list", nullptr, " openai/gpt-x ", "openai/gpt-x", "0",
         ProcessingState::complete, nullptr},
        {"the list holds the choice", kModels, "anthropic/claude-sonnet-4", "anthropic/claude-sonnet-4", "0",
         ProcessingState::complete, nullptr},
        {"nothing chosen: the first lower-case gpt slug", kModels, "", "openai/gpt-4.1", "0",
         ProcessingState::complete, nullptr},
        {"the preferred model wins", "openai/gpt-4.1\nopenai/gpt-5.2\n", "openai/gone", "openai/gpt-5.2", "0",
         ProcessingState::complete, nullptr},
        {"the run fails", kModels, "openai/gpt-4.1", "openai/gpt-4.1", "3", ProcessingState::memoFailed,
         "OpenCode memo generation failed. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoToolHome tools;
        tools.installOpenCode(openCodeEvents(answer("Design review")), c.models);
        test::writeFile(tools.openCodeControl() / "run.exit", c.exitCode);
        // A failing run also prints a key on stderr. The checks below make sure it never reaches
        // the banner.
        if (std::string_view(c.exitCode) != "0") {
            test::writeFile(tools.openCodeControl() / "run.err",
                            "Error: provider refused, key=sk-abcdefgh12345");
        }
        // The harness key is set before start-up, so the model starts with opencode selected, as
        // asserted below.
        tools.fixture.settings->setValue(AppHarnesses::kMemoHarnessKey, QStringLiteral("opencode"));
        tools.fixture.settings->setValue(AppHarnesses::kOpenCodeMemoModelKey, QString::fromUtf8(c.stored));
        auto model = tools.model();
        ASSERT_TRUE(model);
        ASSERT_EQ(model->harnesses().selectedHarness(), MemoHarness::opencode);
        MemoSession fixture(*tools.store);
        const std::string transcriptBytes = test::readFile(*fixture.session.transcriptPath);
        fixture.showIn(*model);

        test::runMemoTailToEnd(*model, fixture.session, fixture.transcript,
                               model->harnesses().selectedHarness());

        // What the tool was given: the model flag only when a model was chosen.
        std::vector<std::string> args;
        // The fake tool records its argument count and each argument in its own numbered file,
        // starting at 1, so an argument with spaces comes back whole.
        const int argc = std::stoi(test::readFile(tools.openCodeControl() / "run.argc"));
        for (int i = 1; i <= argc; ++i) {
            args.push_back(test::readFile(tools.openCodeControl() / "run.args" / std::to_string(i)));
        }
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.front(), "run");
        const auto flag = std::find(args.begin(), args.end(), "--model");
        if (c.asked) {
            ASSERT_NE(flag, args.end());
            ASSERT_NE(flag + 1, args.end());
            EXPECT_EQ(*(flag + 1), *c.asked);
        } else {
            // When no model is chosen, the flag is left out entirely rather than passed empty.
            EXPECT_EQ(flag, args.end());
        }

        const RecordingSession session = *model->library().selectedSession();
        EXPECT_EQ(session.state, c.state) << session.errorMessage.value_or("");
        EXPECT_EQ(test::readFile(*session.transcriptPath), transcriptBytes);
        if (c.state == ProcessingState::complete) {
            EXPECT_EQ(session.title, "Design review");
            EXPECT_EQ(session.statusMessage, std::optional<std::string>("Memo complete"));
            const auto saved = tools.store->loadMemo(session.id);
            ASSERT_TRUE(saved && *saved);
            // The saved memo records which harness wrote it.
            EXPECT_EQ((*saved)->memoHarness, std::optional<MemoHarness>(MemoHarness::opencode));
            ASSERT_TRUE(model->library().currentMemo());
            EXPECT_EQ(model->library().currentMemo()->summary, (*saved)->summary);
            EXPECT_TRUE(session.originalAudioPath->ends_with("-design-review.m4a"))
                << *session.originalAudioPath;
            EXPECT_TRUE(fs::exists(*session.originalAudioPath));
        } else {
            ASSERT_TRUE(model->bannerMessage());
            EXPECT_TRUE(model->bannerMessage()->startsWith(QString::fromUtf8(c.sentence)))
                << model->bannerMessage()->toStdString();
            EXPECT_FALSE(model->bannerMessage()->contains(QStringLiteral("abcdefgh12345")));
            EXPECT_EQ(session.errorMessage, model->bannerMessage()->toStdString());
            EXPECT_EQ(session.statusMessage,
                      std::optional<std::string>("Transcript saved. Memo generation failed."));
            EXPECT_EQ(session.title, "Untitled");
            EXPECT_EQ(session.memoPath, std::nullopt);
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Each of twenty launches starts with a fresh home and asks for the opencode list while the
// start-up check still runs. If the two first runs collided on the database, the list would end
// with an error or fewer than seven models.
TEST(AppModelMemoIntegrationTest, OpenCodeListsItsModelsOnAFreshHomeDuringTheStartUpCheck) {
    // The fake tool, like the real one, makes its database on its first run, and two first runs
    // at once fail on it with a "Failed query". The settings load the list as soon as they show,
    // while the start-up's own check of the tool still runs.
    const auto settled = [](const AppModel& model) {
        return !model.readiness().runtimeReadiness().isRefreshing &&
               !model.harnesses().catalog(MemoHarness::opencode).isLoading();
    };
    for (int launch = 1; launch <= 20; ++launch) {
        SCOPED_TRACE(launch);
        MemoToolHome tools;
        tools.installOpenCode("", test::readFile(test::fixturesDir() / "opencode/models.txt").c_str());
        auto model = tools.startModel();
        ASSERT_TRUE(model);
        // Confirms that the list request below overlaps the start-up check, which is the timing
        // this test needs.
        ASSERT_TRUE(model->readiness().runtimeReadiness().isRefreshing);
        model->harnesses().catalog(MemoHarness::opencode).loadIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return settled(*model); }, std::chrono::seconds(60)));
        EXPECT_EQ(model->harnesses().catalog(MemoHarness::opencode).errorMessage(), std::nullopt);
        // The fixture's models.txt yields seven options. A shorter list would mean part of the
        // answer was lost.
        EXPECT_EQ(model->harnesses().catalog(MemoHarness::opencode).options().size(), 7U);
        EXPECT_EQ(model->readiness().runtimeReadiness().openCode.level, RuntimeReadinessLevel::ready)
            << model->readiness().runtimeReadiness().openCode.detail;
        // The start-up reads must also have ended, so the launch leaves no work running behind it.
        EXPECT_TRUE(test::startUpReadsSettled(*model));
    }
}

// A models command that fails on its database prints a multi-line query dump. The list's error
// keeps only the first line after the catalog sentence.
TEST(AppModelMemoIntegrationTest, AnOpenCodeDatabaseFailureShowsOneLine) {
    MemoToolHome tools;
    tools.installOpenCode("", "opencode/big-pickle\n");
    auto model = tools.model();
    ASSERT_TRUE(model);
    test::writeFile(tools.openCodeControl() / "models.err",
                    "Error: Unexpected error\n\nFailed query: CREATE TABLE `workspace` (\n"
                    "\t`id` text PRIMARY KEY,\n\t`name` text NOT NULL\n);\nparams: \n");
    test::writeFile(tools.openCodeControl() / "models.exit", "1");
    // Cleared so the count below holds only the calls made by this load, not those from start-up.
    fs::remove(tools.openCodeControl() / "calls.log");
    model->harnesses().catalog(MemoHarness::opencode).load();
    ASSERT_TRUE(waitUntil([&] { return !model->harnesses().catalog(MemoHarness::opencode).isLoading(); },
                          kToolCheckWait));
    EXPECT_EQ(model->harnesses().catalog(MemoHarness::opencode).errorMessage(),
              QStringLiteral("OpenCode model catalog could not be loaded. Error: Unexpected error"));
    // It failed on the database, so it had its one more go.
    const std::string calls = test::readFile(tools.openCodeControl() / "calls.log");
    // The fake tool logs one 'm' for each models call. A count of two means the database failure
    // was retried once, and the second failure is the one that shows.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'm'), 2) << calls;
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
