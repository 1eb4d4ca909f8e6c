/*
 * Covers two FileStore operations. The first is slug, which turns a title into a lower-case,
 * dash-separated name cut at 72 user-perceived characters. The second is renameFinalAudioFiles,
 * which moves a session's original and normalized audio to names built from the local start time
 * and that slug, refusing anything outside the session's own folder. The FileStoreRename fixture
 * pins TZ to UTC and restores the caller's zone afterwards. It opens a fresh store per test, and
 * sessionWithAudio writes both audio files at the store's own paths, so every case starts from
 * real files. Further cases cover taken names, missing files, extensions, and moving the first
 * file back when the second move fails.
 */
#include "core/library/FileStore.h"

#include "support/FileSystemProbes.h"
#include "support/LibrarySamples.h"
#include "support/TempDir.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::at;
using test::namesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Concatenates piece the given number of times. A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Any run of characters that are neither letters, marks nor numbers becomes a single dash, and
// dashes at either end are dropped. "--a---b--" gives "a-b", and a title of only emoji,
// punctuation or white space gives an empty slug.
TEST(FileStoreSlug, FoldsCaseAndAccentsAndKeepsLettersOfEveryScript) {
    const struct {
        std::string title;
        std::string slug;
    } cases[] = {
        {"Weekly Sync: Q3 Plan!", "weekly-sync-q3-plan"},
        {"Reunião de Orçamento", "reuniao-de-orcamento"},
        {"AÇÃO — Revisão Pós-Lançamento", "acao-revisao-pos-lancamento"},
        {"Straße", "strasse"},
        {"Σύσκεψη ομάδας", "συσκεψη-ομαδασ"}, // case folding makes every sigma the plain one
        {"Встреча: итоги", "встреча-итоги"},
        {"会議メモ 2025", "会議メモ-2025"},
        {"हिन्दी बैठक", "हिन्दी-बैठक"}, // vowel signs and the virama are marks and stay
        {"اجتماع الفريق", "اجتماع-الفريق"},
        {"Q\u0663 ٢٠٢٥", "q\u0663-٢٠٢٥"}, // digits of other scripts are numbers
        {"🎉 launch 🎉", "launch"},
        {"--a---b--", "a-b"},
        {"  \t\n", ""},
        {"!!! ... ???", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileStore::slug(c.title), c.slug) << c.title;
    }
}

// Length is measured after accent folding and counted in grapheme clusters, not bytes or code
// points.
TEST(FileStoreSlug, CutsAtSeventyTwoUserPerceivedCharacters) {
    const struct {
        const char* name;
        std::string title;
        std::string slug;
    } cases[] = {
        {"100 letters", std::string(100, 'a'), std::string(72, 'a')},
        {"cut right after a separator", std::string(71, 'a') + " bcd", std::string(71, 'a') + "-"},
        {"cut right before a separator", std::string(72, 'a') + " bcd", std::string(72, 'a')},
        // Each "कि" is two code points but one character.
        {"letters with marks count once", repeated("कि", 80), repeated("कि", 72)},
        {"accents are gone before counting", repeated("é", 80), std::string(72, 'e')},
    };
    // Trace of the second case: 71 letters come first, then the space becomes a dash that is the
    // 72nd character, so the cut keeps it. A dash left at the cut is not trimmed, unlike dashes at
    // the ends of the whole title. In the third case the 72 letters fill the limit, so the dash
    // never gets in.
    for (const auto& c : cases) {
        EXPECT_EQ(FileStore::slug(c.title), c.slug) << c.name;
    }
}

class FileStoreRename : public testing::Test {
protected:
    // The caller's TZ is copied before it is overwritten, so TearDown can put it back, or unset it
    // when there was none. tzset makes the C library read the new value.
    void SetUp() override {
        // The stem uses local time; pin the zone for the test.
        if (const char* zone = std::getenv("TZ")) {
            // The text is copied into a std::string because the pointer getenv returns may stop
            // being valid once setenv changes the environment.
            m_savedZone = zone;
        }
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Every test gets its own library under its own TempDir, so renamed files never meet those
        // of another test.
        auto opened = FileStore::open(m_dir / "lib");
        ASSERT_TRUE(opened);
        m_store = *opened;
    }
    void TearDown() override {
        // Restores the saved zone or unsets TZ, then calls tzset so later local-time conversions
        // in the process see the change.
        m_savedZone ? ::setenv("TZ", m_savedZone->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

    // A session that started 2025-01-31 09:05 UTC with its two audio files in its folder.
    RecordingSession sessionWithAudio() {
        RecordingSession session = test::fullSession("ignored by the rename", "2025-01-31T09:05:00Z");
        // Both paths come from the store's own location calls, which also create the session
        // folder, so the writeFile calls below land inside the folder the rename checks against.
        session.originalAudioPath = m_store->audioURL(session.id, "audio.m4a")->string();
        session.normalizedAudioPath = m_store->normalizedAudioURL(session.id)->string();
        writeFile(*session.originalAudioPath, "recorded");
        writeFile(*session.normalizedAudioPath, "normalized");
        return session;
    }

    fs::path folderOf(const RecordingSession& session) {
        // Built from the root and the id, independently of the store, so the expected paths do not
        // rest on the code under test.
        return m_dir / "lib" / "Recordings" / session.id.toString();
    }

    TempDir m_dir;
    std::shared_ptr<FileStore> m_store;
    std::optional<std::string> m_savedZone;
};

// The stem is the local start date and time as YYYY-MM-DD-HHMM, a dash, and the slug, or
// "recording" when the slug is empty. In Kolkata, 09:05 UTC plus 5:30 gives 14:35, hence
// 2025-01-31-1435-sync. The normalized file gets -16khz-mono.wav after the same stem.
TEST_F(FileStoreRename, NamesFilesAfterTheStartTimeAndTheTitle) {
    const struct {
        const char* zone;
        std::string title;
        std::string stem;
        // A default member initializer, so only the last case needs to give its own start.
        const char* startedAt = "2025-01-31T09:05:00Z";
    } cases[] = {
        {"UTC", "Weekly Sync: Q3 Plan!", "2025-01-31-0905-weekly-sync-q3-plan"},
        {"UTC", "?!…", "2025-01-31-0905-recording"},
        {"America/Sao_Paulo", "Reunião", "2025-01-31-0605-reuniao"},     // local time, UTC-3
        {"Asia/Kolkata", "Sync", "2025-01-31-1435-sync"},                // UTC+5:30
        {"UTC", "Sync", "2300-01-31-0905-sync", "2300-01-31T09:05:00Z"}, // past the clock's own range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // A fresh session per case means a new id and folder, so earlier cases' renamed files
        // never count as taken names.
        auto session = sessionWithAudio();
        session.startedAt = at(c.startedAt);
        auto renamed = m_store->renameFinalAudioFiles(session, c.title);
        ASSERT_TRUE(renamed) << renamed.error().description();
        const auto folder = folderOf(session);
        EXPECT_EQ(renamed->originalAudioPath, (folder / (c.stem + ".m4a")).string());
        EXPECT_EQ(renamed->normalizedAudioPath, (folder / (c.stem + "-16khz-mono.wav")).string());
        EXPECT_EQ(readFile(*renamed->originalAudioPath), "recorded");
        EXPECT_EQ(readFile(*renamed->normalizedAudioPath), "normalized");
        // Exactly two names remain, so the files were moved, not copied, and nothing else appeared
        // in the folder.
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{c.stem + "-16khz-mono.wav", c.stem + ".m4a"}));

        // Every other field is the input's, its title included.
        auto expected = session;
        expected.originalAudioPath = renamed->originalAudioPath;
        expected.normalizedAudioPath = renamed->normalizedAudioPath;
        // Only the two path fields were taken from the result, so this comparison checks that
        // every other field came back as the input had it.
        EXPECT_EQ(*renamed, expected);
    }
}

TEST_F(FileStoreRename, RenamingAgainWithTheSameTitleMovesNothing) {
    auto session = sessionWithAudio();
    auto first = m_store->renameFinalAudioFiles(session, "Weekly Sync");
    ASSERT_TRUE(first);
    // The files already carry the target names here. The rename must not treat a session's own
    // file as a taken name, or it would move the file on to a -2 name.
    auto second = m_store->renameFinalAudioFiles(*first, "Weekly Sync");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(namesIn(folderOf(session)).size(), 2u);
}

// Numbers start at 2 and go before the extension, after -16khz-mono for the normalized file. With
// stem.m4a and stem-2.m4a taken, the original becomes stem-3.m4a. The dangling link occupies the
// plain normalized name, so that file becomes stem-16khz-mono-2.wav.
TEST_F(FileStoreRename, TakenNamesGetTheNextFreeNumberAndAreNeverOverwritten) {
    auto session = sessionWithAudio();
    const auto folder = folderOf(session);
    const std::string stem = "2025-01-31-0905-weekly-sync";
    writeFile(folder / (stem + ".m4a"), "someone else");
    writeFile(folder / (stem + "-2.m4a"), "someone else too");
    // A dangling link still takes its name.
    fs::create_symlink(folder / "nowhere", folder / (stem + "-16khz-mono.wav"));

    auto renamed = m_store->renameFinalAudioFiles(session, "Weekly Sync");
    ASSERT_TRUE(renamed) << renamed.error().description();
    EXPECT_EQ(renamed->originalAudioPath, (folder / (stem + "-3.m4a")).string());
    EXPECT_EQ(renamed->normalizedAudioPath, (folder / (stem + "-16khz-mono-2.wav")).string());
    // The files that held the taken names keep their own content, so no existing name was
    // overwritten along the way.
    EXPECT_EQ(readFile(folder / (stem + ".m4a")), "someone else");
    EXPECT_EQ(readFile(folder / (stem + "-2.m4a")), "someone else too");
    EXPECT_EQ(readFile(*renamed->originalAudioPath), "recorded");
}

TEST_F(FileStoreRename, PathsOfMissingFilesStayAsTheyAre) {
    auto session = sessionWithAudio();
    fs::remove(*session.normalizedAudioPath);
    auto noOriginal = session;
    noOriginal.originalAudioPath.reset();

    auto renamed = m_store->renameFinalAudioFiles(session, "Sync");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->originalAudioPath, (folderOf(session) / "2025-01-31-0905-sync.m4a").string());
    // The normalized file was removed above, so its path is returned as given while the original
    // is still renamed.
    EXPECT_EQ(renamed->normalizedAudioPath, session.normalizedAudioPath);

    // A path to nowhere in particular is not an error either.
    auto elsewhere = session;
    // Unlike the refused paths in the outside-folder test, this one names no existing file, and it
    // comes back unchanged without an error.
    elsewhere.originalAudioPath = "/nonexistent/folder/audio.m4a";
    auto unchanged = m_store->renameFinalAudioFiles(elsewhere, "Sync");
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->originalAudioPath, "/nonexistent/folder/audio.m4a");
}

// A file with no extension gets a bare stem. Only the part after the last dot counts as the
// extension, so take.two.wav becomes ...-16khz-mono.wav with no trace of "two".
TEST_F(FileStoreRename, KeepsTheExtensionAndGivesNoneToAFileWithout) {
    auto session = sessionWithAudio();
    const auto folder = folderOf(session);
    writeFile(folder / "audio", "bare");
    session.originalAudioPath = (folder / "audio").string();
    session.normalizedAudioPath = (folder / "take.two.wav").string();
    writeFile(*session.normalizedAudioPath, "dotted");

    auto renamed = m_store->renameFinalAudioFiles(session, "Sync");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->originalAudioPath, (folder / "2025-01-31-0905-sync").string());
    EXPECT_EQ(renamed->normalizedAudioPath, (folder / "2025-01-31-0905-sync-16khz-mono.wav").string());
}

// Containment is judged on resolved paths and whole path components. A check on the unresolved
// text would accept the two links and the dot-dot path, and a plain string-prefix test would
// accept the <ID>-old sibling.
TEST_F(FileStoreRename, RefusesFilesOutsideTheSessionFolderEvenThroughLinks) {
    auto session = sessionWithAudio();
    auto other = sessionWithAudio();
    const auto folder = folderOf(session);
    fs::create_symlink(*other.originalAudioPath, folder / "linked.m4a");
    fs::create_symlink(folderOf(other), folder / "linked-folder");

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a link to another session's file", (folder / "linked.m4a").string()},
        {"a path through a linked folder", (folder / "linked-folder" / "audio.m4a").string()},
        {"dot-dot out of the folder", (folder / ".." / other.id.toString() / "audio.m4a").string()},
        {"another session's file", *other.originalAudioPath},
        {"a sibling folder sharing the prefix", ""},
    };
    // "<ID>-old" starts with the folder's name but is not inside it.
    fs::create_directories(folder.string() + "-old");
    writeFile(folder.string() + "-old/audio.m4a", "old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto attempt = session;
        // The empty entry in the table selects the sibling-folder path built here.
        attempt.originalAudioPath = c.path.empty() ? folder.string() + "-old/audio.m4a" : c.path;
        auto renamed = m_store->renameFinalAudioFiles(attempt, "Sync");
        ASSERT_FALSE(renamed);
        ASSERT_NE(renamed.error().as<FileStoreError>(), nullptr);
        // The error is the specific FileStoreError and carries the fixed description checked on
        // the next line.
        EXPECT_EQ(*renamed.error().as<FileStoreError>(), FileStoreError::audioFileOutsideSessionDirectory());
        EXPECT_EQ(renamed.error().description(), "Audio file is outside this recording's storage directory.");
    }
    // Neither folder changed. The normalized file, which was a valid target, was not renamed
    // either, and both links are still there.
    EXPECT_EQ(namesIn(folderOf(other)), (std::vector<std::string>{"audio-16khz-mono.wav", "audio.m4a"}));
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"audio-16khz-mono.wav", "audio.m4a", "linked-folder", "linked.m4a"}));
}

// The original moves first, then the normalized file is refused as lying outside the folder. The
// first move is then undone, so the recorded file is back under its old name and the new name does
// not exist.
TEST_F(FileStoreRename, ASecondFailureMovesTheRecordedFileBack) {
    auto session = sessionWithAudio();
    auto other = sessionWithAudio();
    const auto folder = folderOf(session);

    auto attempt = session;
    attempt.normalizedAudioPath = *other.normalizedAudioPath; // outside this session's folder
    auto renamed = m_store->renameFinalAudioFiles(attempt, "Sync");
    ASSERT_FALSE(renamed);
    EXPECT_NE(renamed.error().as<FileStoreError>(), nullptr);
    // No failedRollback value means the undo itself succeeded, so the only error reported is the
    // refusal.
    EXPECT_FALSE(renamed.error().failedRollback().has_value());
    EXPECT_EQ(readFile(*session.originalAudioPath), "recorded") << "the recorded file is back";
    EXPECT_FALSE(fs::exists(folder / "2025-01-31-0905-sync.m4a"));
}

// Permission bits do not stop root, so the rename runs as an unprivileged user.
TEST_F(FileStoreRename, AMoveTheFileSystemRefusesAlsoMovesTheRecordedFileBack) {
    auto session = sessionWithAudio();
    const auto folder = folderOf(session);
    writeFile(folder / "locked" / "normalized.wav", "normalized");
    session.normalizedAudioPath = (folder / "locked" / "normalized.wav").string();
    // The library is handed to the unprivileged user so that the child owns the files and only the
    // mode bits stop it.
    test::handToUnprivilegedUser(m_dir.path());
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    const auto run = test::runUnprivileged([&] {
        auto renamed = m_store->renameFinalAudioFiles(session, "Sync");
        if (renamed) {
            return std::string("renamed");
        }
        return (renamed.error().failedRollback() ? "not undone: " : "undone: ") +
               renamed.error().description();
    });
    // Write permission is given back before any skip or assertion, so TempDir can remove the
    // folder whatever the outcome.
    fs::permissions(folder / "locked", fs::perms::owner_all);
    if (run.status == test::ChildResult::Status::cannotDropRoot) {
        GTEST_SKIP() << run.text;
    }
    ASSERT_EQ(run.status, test::ChildResult::Status::finished) << run.text;
    // The prefix shows that the rollback succeeded. The message must still carry the system's
    // Permission denied text from the refused move.
    EXPECT_TRUE(run.text.starts_with("undone: ")) << run.text;
    EXPECT_NE(run.text.find("Permission denied"), std::string::npos) << run.text;
    EXPECT_EQ(readFile(*session.originalAudioPath), "recorded") << "the recorded file is back";
    EXPECT_FALSE(fs::exists(folder / "2025-01-31-0905-sync.m4a"));
    EXPECT_EQ(readFile(folder / "locked" / "normalized.wav"), "normalized");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
