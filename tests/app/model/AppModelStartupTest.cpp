/*
 * Checks how the app model opens its store at start-up and what it reports when that fails. When
 * the default root is refused, the model falls back to an owner-only folder under the cache
 * directory. It refuses a fallback that others can reach, that another user owns, or that is a
 * link, and createOrExit ends the process with the storage sentence when no root works. An index
 * that cannot be parsed is moved aside under a timestamped name without overwriting an earlier
 * one, and saving is disabled if it cannot be moved. Further tests check library order, selection,
 * language and the first readiness state.
 */
#include "app/model/AppModel.h"

#include "app/model/FallbackStoreDirectory.h"
#include "app/model/LibraryIndexRescue.h"
#include "core/base/Sha256.h"
#include "support/ScopedEnvironmentVariable.h"

#include "AppModelFixture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::AppModelFixture;

// Returns the localized prefix followed by the fixture's refusal description for the given default
// root, which is the banner expected after a refused root.
std::string expectedBanner(const std::filesystem::path& defaultRoot, const char* prefix) {
    return std::string(prefix) + AppModelFixture::refusal(defaultRoot).description();
}

// The rows also vary the language, so the prefix checks that the storage banner follows the
// fixture's language list.
TEST(AppModelStartupTest, OpensTheDefaultRootOrFallsBackToAPrivateFolder) {
    struct Case {
        const char* name;
        bool defaultFails;
        std::vector<std::string> languages;
        const char* bannerPrefix; // none: no banner
    };
    const Case cases[] = {
        {"default usable", false, {"en-US"}, nullptr},
        {"default unusable", true, {"en-US"}, "Storage failed: "},
        {"default unusable, Portuguese", true, {"pt_BR"}, "Falha no armazenamento: "},
        {"default unusable, Spanish", true, {"es-MX"}, "Falló el almacenamiento: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        fixture.defaultRootFails = c.defaultFails;
        auto model = fixture.create(c.languages);
        ASSERT_TRUE(model);
        ASSERT_TRUE(fixture.store);
        if (!c.bannerPrefix) {
            EXPECT_EQ(fixture.store->rootDirectory(), fixture.defaultRoot);
            EXPECT_EQ(model->bannerMessage(), std::nullopt);
            continue;
        }
        const auto fallback = fixture.cacheDirectory / FallbackStoreDirectory::kName;
        EXPECT_EQ(fixture.store->rootDirectory(), fallback);
        EXPECT_TRUE(std::filesystem::is_directory(fallback / "Recordings"));
        // The fallback must have mode 0700, meaning only its owner can read, write or enter it.
        struct stat status {};
        ASSERT_EQ(::stat(fallback.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(model->bannerMessage(),
                  QString::fromStdString(expectedBanner(fixture.defaultRoot, c.bannerPrefix)));
    }
}

// A fallback with mode 0777 makes creation fail with a storage error. It must be refused before
// the store writes its Recordings folder into it.
TEST(AppModelStartupTest, RefusesAFallbackFolderOthersCanReach) {
    AppModelFixture fixture;
    fixture.defaultRootFails = true;
    const auto fallback = fixture.cacheDirectory / FallbackStoreDirectory::kName;
    std::filesystem::create_directories(fallback);
    ASSERT_EQ(::chmod(fallback.c_str(), 0777), 0);

    auto model = AppModel::create(fixture.dependencies());
    ASSERT_FALSE(model);
    EXPECT_TRUE(model.error().startsWith(QStringLiteral("Storage failed: ")));
    EXPECT_FALSE(std::filesystem::exists(fallback / "Recordings")) << "nothing was written into it";
}

TEST(AppModelStartupTest, RefusesAFallbackFolderOfAnotherOwner) {
    AppModelFixture fixture;
    fixture.defaultRootFails = true;
    const auto fallback = fixture.cacheDirectory / FallbackStoreDirectory::kName;
    std::filesystem::create_directories(fallback);
    ASSERT_EQ(::chmod(fallback.c_str(), 0700), 0);
    // chown fails without privileges. In that case the test is skipped instead of failing, because
    // it cannot give the folder to another owner.
    if (::chown(fallback.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "changing a folder's owner needs privileges";
    }
    auto model = AppModel::create(fixture.dependencies());
    ASSERT_FALSE(model);
    EXPECT_TRUE(model.error().startsWith(QStringLiteral("Storage failed: ")));
}

TEST(AppModelStartupTest, RefusesAFallbackThatIsALink) {
    AppModelFixture fixture;
    std::filesystem::create_directories(fixture.cacheDirectory);
    std::filesystem::create_directory(fixture.dir / "elsewhere");
    std::filesystem::create_directory_symlink(fixture.dir / "elsewhere",
                                              fixture.cacheDirectory / FallbackStoreDirectory::kName);
    // prepare is called directly here. A symlinked fallback must be refused even though its target
    // is an ordinary folder.
    EXPECT_FALSE(FallbackStoreDirectory::prepare(fixture.cacheDirectory));
}

TEST(AppModelStartupTest, FallbackParentFollowsTheCacheVariable) {
    {
        // An absolute XDG_CACHE_HOME is used as it stands. A relative one is ignored and the
        // parent becomes HOME/.cache, following the XDG base directory rule.
        test::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", "/somewhere/cache");
        EXPECT_EQ(FallbackStoreDirectory::defaultParentDirectory(),
                  std::filesystem::path("/somewhere/cache"));
    }
    test::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", "relative/cache");
    test::ScopedEnvironmentVariable home("HOME", "/home/someone");
    EXPECT_EQ(FallbackStoreDirectory::defaultParentDirectory(),
              std::filesystem::path("/home/someone/.cache"));
}

TEST(AppModelStartupDeathTest, BothRootsUnusableEndsTheProcessWithTheStorageSentence) {
    // The threadsafe style runs the death statement in a newly started process instead of a fork
    // of the current one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppModelFixture fixture;
    fixture.everyRootFails = true;
    // With every root failing, the process must exit with EXIT_FAILURE and print only the storage
    // sentence, which names the fallback folder.
    EXPECT_EXIT(AppModel::createOrExit(fixture.dependencies()), testing::ExitedWithCode(EXIT_FAILURE),
                "^Storage failed: Could not .*VuzadAdoze-Fallback.*\n$");

    fixture.everyRootFails = false;
    fixture.defaultRootFails = true;
    std::filesystem::create_directories(fixture.cacheDirectory);
    // A plain file where the fallback folder should be is another unusable root. With a Spanish
    // language list, the exit message starts with the Spanish prefix.
    test::writeFile(fixture.cacheDirectory / FallbackStoreDirectory::kName, "a file, not a folder");
    EXPECT_EXIT(AppModel::createOrExit(fixture.dependencies(std::vector<std::string>{"es"})),
                testing::ExitedWithCode(EXIT_FAILURE), "^Falló el almacenamiento: ");
}

// The fixed seed gives the same bytes on every run, and the mask keeps each draw to a single byte.
std::string randomBytes(std::size_t count) {
    std::mt19937 generator(42);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

// Builds a completed microphone session whose start is a fixed base plus minutesAfterNoon, so a
// larger argument means a newer session.
RecordingSession sampleSession(const std::string& title, int minutesAfterNoon) {
    RecordingSession session;
    session.id = Uuid::generate();
    session.title = title;
    session.sourceMode = SourceMode::microphone;
    session.startedAt = std::chrono::sys_days(std::chrono::year{2026} / 1 / 2) + std::chrono::hours(12) +
                        std::chrono::minutes(minutesAfterNoon);
    session.state = ProcessingState::complete;
    return session;
}

TEST(AppModelStartupTest, AnUnreadableIndexIsKeptByteForByteAndALaterSaveWritesANewOne) {
    // A real index is written through FileStore in a throwaway fixture, so that the truncated case
    // cuts genuine JSON in half.
    const std::string validIndex = [] {
        AppModelFixture scratch;
        auto store = FileStore::open(scratch.defaultRoot);
        EXPECT_TRUE(store && (*store)->saveSessions({sampleSession("Weekly", 1), sampleSession("Daily", 2)}));
        return test::readFile(scratch.defaultRoot / "sessions-v1.json");
    }();
    const std::pair<const char*, std::string> cases[] = {
        {"random bytes", randomBytes(4096)},
        {"truncated", validIndex.substr(0, validIndex.size() / 2)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        AppModelFixture fixture;
        const auto index = fixture.defaultRoot / "sessions-v1.json";
        test::writeFile(index, bytes);

        auto model = fixture.create();
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->library().sessions().empty());
        EXPECT_EQ(model->library().selectedSessionID(), std::nullopt);

        // The kept name is the index name plus .unreadable- and a timestamp. The exact suffix is
        // known because it comes from the fixture's time.
        const auto kept = fixture.defaultRoot / "sessions-v1.json.unreadable-20260304T050607Z";
        ASSERT_TRUE(std::filesystem::exists(kept));
        EXPECT_FALSE(std::filesystem::exists(index));
        // The set-aside file must match the original byte for byte, checked through its digest,
        // and the banner must name its full path.
        EXPECT_EQ(Sha256::hexDigest(test::readFile(kept)), Sha256::hexDigest(bytes));
        ASSERT_TRUE(model->bannerMessage());
        EXPECT_TRUE(model->bannerMessage()->contains(QString::fromStdString(kept.string())))
            << model->bannerMessage()->toStdString();
        // After a successful set-aside, saving is allowed again. The next save writes a fresh
        // index holding only the new session and leaves the kept file untouched.
        EXPECT_TRUE(model->library().canSaveSessionList());

        const auto session = sampleSession("After the mend", 3);
        model->library().updateSession(session);
        model->flushSessionSaves();
        auto reloaded = FileStore::open(fixture.defaultRoot).value()->loadSessions();
        ASSERT_TRUE(reloaded);
        ASSERT_EQ(reloaded->size(), 1u);
        EXPECT_EQ(reloaded->front().id, session.id);
        EXPECT_EQ(test::readFile(kept), bytes);
    }
}

TEST(AppModelStartupTest, AKeptIndexIsNeverOverwritten) {
    AppModelFixture fixture;
    const auto index = fixture.defaultRoot / "sessions-v1.json";
    // keptName gives the name a rescue at the fixture's time would use. With that name already
    // taken, the rescue uses the -2 suffix instead of overwriting.
    const auto base = LibraryIndexRescue::keptName(index, fixture.now);
    test::writeFile(fixture.defaultRoot / base, "kept earlier");
    test::writeFile(index, "{not json");

    auto model = fixture.create();
    ASSERT_TRUE(model);
    EXPECT_EQ(test::readFile(fixture.defaultRoot / base), "kept earlier");
    EXPECT_EQ(test::readFile(fixture.defaultRoot / (base + "-2")), "{not json");
}

TEST(AppModelStartupTest, WhenTheIndexCannotBeSetAsideTheListIsNotSavedThisRun) {
    AppModelFixture fixture;
    const auto index = fixture.defaultRoot / "sessions-v1.json";
    const auto base = LibraryIndexRescue::keptName(index, fixture.now);
    test::writeFile(fixture.defaultRoot / base, "");
    // The base name and every suffix from -2 to -100 are taken, so the rescue runs out of names
    // and cannot move the index.
    for (int n = 2; n <= 100; ++n) {
        test::writeFile(fixture.defaultRoot / (base + "-" + std::to_string(n)), "");
    }
    test::writeFile(index, "\x01\x02garbage");

    auto model = fixture.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->bannerMessage());
    EXPECT_TRUE(model->bannerMessage()->startsWith(
        QStringLiteral("The recordings list could not be read or set aside (")));
    // Saving is off for the rest of this run. Updates change the list in memory only, and the
    // unreadable index stays exactly as written.
    EXPECT_FALSE(model->library().canSaveSessionList());

    model->library().updateSession(sampleSession("Not saved", 1));
    EXPECT_EQ(model->library().sessions().size(), 1u);
    EXPECT_EQ(test::readFile(index), "\x01\x02garbage");
}

TEST(AppModelStartupTest, LibraryListAndSelection) {
    AppModelFixture empty;
    auto model = empty.create();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->library().sessions().empty());
    EXPECT_EQ(model->library().selectedSessionID(), std::nullopt);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    AppModelFixture three;
    const auto oldest = sampleSession("Oldest", 1);
    const auto newest = sampleSession("Newest", 30);
    const auto middle = sampleSession("Middle", 10);
    // The three sessions are stored out of order. After loading, the list starts with the newest,
    // and the newest is selected.
    ASSERT_TRUE(FileStore::open(three.defaultRoot).value()->saveSessions({oldest, newest, middle}));
    model = three.create();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->library().sessions().size(), 3u);
    EXPECT_EQ(model->library().sessions().front().id, newest.id);
    EXPECT_EQ(model->library().selectedSessionID(), newest.id);
}

TEST(AppModelStartupTest, StartUpReadsPermissionsAndLanguage) {
    AppModelFixture fixture;
    // pt-PT does not select Brazilian Portuguese here, so es-MX picks Spanish, which also
    // localizes the System Default entry's name.
    auto model = fixture.create({"pt-PT", "es-MX"});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->appLanguage(), AppLanguage::spanish);
    EXPECT_EQ(model->readiness().capturePermissions(), fixture.permissions);
    // The first readiness check has started: the tools' rows wait for it.
    const auto initial = RuntimeReadinessSnapshot::initial(AppLanguage::spanish);
    // The readiness rows still hold their initial values because the first check has only started
    // and not finished.
    EXPECT_TRUE(model->readiness().runtimeReadiness().isRefreshing);
    EXPECT_EQ(model->readiness().runtimeReadiness().codex, initial.codex);
    EXPECT_EQ(model->readiness().runtimeReadiness().openCode, initial.openCode);
    EXPECT_EQ(model->readiness().runtimeReadiness().lastUpdated, std::nullopt);
    ASSERT_FALSE(model->readiness().audioInputs().empty());
    EXPECT_EQ(model->readiness().audioInputs().front().id, "system-default");
    EXPECT_EQ(model->readiness().audioInputs().front().name, "Predeterminado del sistema");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
