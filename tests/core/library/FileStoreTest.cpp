/*
 * Tests FileStore against a real folder. Opening makes the root with its Recordings and Schemas
 * folders, keeps them private and clears leftover temporaries. Location calls give fixed paths and
 * create folders but no files. The sessions index is written newest first and sorted stably again
 * on load, and per-session documents round-trip while missing ones load as nothing. Failed saves
 * keep the previous file, audio names are checked before anything is made, deletion can repeat,
 * and the schema copy is rewritten only when it differs. The helpers turn disk contents and loaded
 * lists into string lists for comparison, and SavedTranscript is the starting point for the
 * failed-save cases.
 */
#include "core/library/FileStore.h"

#include "core/records/CodexMemoSchema.h"
#include "support/FileSystemProbes.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::at;
using test::FileSizeLimit;
using test::openStore;
using test::readFile;
using test::ScopedEnvironmentVariable;
using test::TempDir;
using test::writeFile;

// Every entry under root, folders included, as a relative path such as "Recordings/<ID>/Chunks".
// The list is sorted so comparisons do not depend on directory iteration order. The iterator does
// not follow directory links.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        names.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads each array element's title in file order. This shows the order on disk independently of
// loadSessions, which sorts again. nlohmann throws on invalid JSON or a missing title.
std::vector<std::string> titlesInFile(const fs::path& file) {
    std::vector<std::string> titles;
    for (const auto& entry : nlohmann::json::parse(readFile(file))) {
        titles.push_back(entry.at("title").get<std::string>());
    }
    return titles;
}

std::vector<std::string> titlesOf(const std::vector<RecordingSession>& sessions) {
    std::vector<std::string> titles;
    for (const auto& session : sessions) {
        titles.push_back(session.title);
    }
    return titles;
}

// A store holding one saved transcript: where the failed-save cases start, and what they must
// leave exactly as it was.
struct SavedTranscript {
    TempDir dir;
    std::shared_ptr<FileStore> store = openStore(dir / "lib");
    Uuid id = Uuid::generate();
    fs::path file =
        store ? store->saveTranscript(test::transcript(id, "original"), id).value_or(fs::path()) : fs::path();
    // The bytes of the first save, which every failed case must leave exactly as they were.
    std::string before = file.empty() ? std::string() : readFile(file);

    fs::path folder() const { return file.parent_path(); }
    void expectUnchanged() const {
        EXPECT_EQ(readFile(file), before);
        // The session folder must hold only the transcript, so a temporary left behind by a failed
        // save shows up here.
        EXPECT_EQ(tree(folder()), std::vector<std::string>{"transcript-v1.json"})
            << "no temporary file is left";
    }
};

// The nested parents are created by the open. Loading a missing index succeeds without writing a
// file, and only a save brings the index into being.
TEST(FileStore, OpeningAnEmptyFolderMakesOnlyItsTwoFoldersAndTheIndexComesWithTheFirstSave) {
    TempDir dir;
    const auto root = dir / "nested" / "library";
    auto store = openStore(root);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->rootDirectory(), root);
    EXPECT_EQ(store->recordingsDirectory(), root / "Recordings");
    EXPECT_EQ(store->schemasDirectory(), root / "Schemas");
    EXPECT_EQ(tree(root), (std::vector<std::string>{"Recordings", "Schemas"}));

    ASSERT_TRUE(store->loadSessions());
    EXPECT_EQ(tree(root), (std::vector<std::string>{"Recordings", "Schemas"})) << "a load writes nothing";
    ASSERT_TRUE(store->saveSessions({}));
    EXPECT_EQ(tree(root), (std::vector<std::string>{"Recordings", "Schemas", "sessions-v1.json"}));
    // Even an empty list is written with a blank line between the brackets, which is the exact
    // layout the store produces.
    EXPECT_EQ(readFile(root / "sessions-v1.json"), "[\n\n]");
}

// The library holds meetings: other local users get into none of it, whatever the umask.
TEST(FileStore, TheRootEveryFolderAndEverySavedFileAreTheOwnersAlone) {
    // Keeps the permission bits plus the setuid, setgid and sticky bits, so a mode with any of
    // those set would not compare equal to 0700 or 0600.
    const auto modeOf = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    // With umask 022, folders and files created with default modes would come out 0755 and 0644,
    // so a store that did not narrow them would fail the checks. The old mask is put back at the
    // end of the test.
    const mode_t oldMask = ::umask(022);
    TempDir dir;
    const struct {
        const char* name;
        std::optional<mode_t> existingRoot; // none: the root does not exist yet
        mode_t expectedRoot;
    } cases[] = {
        {"a new library", std::nullopt, 0700},
        {"an existing root open to everyone", 0755, 0700},
        {"an existing root open to its group", 0750, 0700},
        {"an existing private root", 0700, 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own parent, made at umask 022 and so 0755, which the check below
        // expects to stay untouched.
        const auto root = dir / c.name / "VuzadAdoze";
        fs::create_directories(root.parent_path());
        if (c.existingRoot) {
            fs::create_directory(root);
            ::chmod(root.c_str(), *c.existingRoot);
        }
        auto store = openStore(root);
        ASSERT_TRUE(store);
        EXPECT_EQ(modeOf(root), c.expectedRoot);
        EXPECT_EQ(modeOf(root.parent_path()), 0755u) << "only the root is narrowed";
        ::chmod(root.c_str(), 0700);
    }

    // Every file a save writes, new or replacing a file others could read.
    auto store = openStore(dir / "saved");
    ASSERT_TRUE(store);
    const auto session = test::fullSession("Weekly", "2026-01-01T10:00:00Z");
    ASSERT_TRUE(store->saveSessions({session}));
    ::chmod((dir / "saved" / "sessions-v1.json").c_str(), 0644);
    // The index was widened to 0644 just above, so this second save shows that replacing a
    // readable file still leaves it at 0600.
    ASSERT_TRUE(store->saveSessions({session}));
    const auto transcript = store->saveTranscript(test::transcript(session.id, "Hello."), session.id);
    const auto memo = store->saveMemo(test::memo("Weekly"), session.id);
    const auto chunks = store->saveChunkManifest({test::chunk(0, dir / "saved")}, session.id);
    // Asking for the schema location writes the schema copy, so that file is among those checked
    // below.
    const auto schema = store->codexSchemaURL();
    ASSERT_TRUE(transcript && memo && chunks && schema);
    for (const auto& file : {dir / "saved" / "sessions-v1.json", *transcript, *memo, *chunks, *schema}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(modeOf(file), 0600u);
    }
    // Every folder made inside the library, also those made again after Recordings was removed.
    const auto recordings = dir / "saved" / "Recordings";
    const auto sessionFolder = recordings / session.id.toString();
    for (const auto& folder :
         {recordings, dir / "saved" / "Schemas", sessionFolder, sessionFolder / "Chunks"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    fs::remove_all(recordings);
    // After Recordings is removed, a single chunk location call makes Recordings, the session
    // folder and Chunks again, each at 0700.
    ASSERT_TRUE(store->chunkMixedAudioURL(session.id, 0));
    for (const auto& folder : {recordings, sessionFolder, sessionFolder / "Chunks"}) {
        SCOPED_TRACE(folder.string() + " made again");
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    ::umask(oldMask);
}

// A save killed between writing its temporary file and renaming it leaves the hidden file
// behind; the next opening removes those, and only those, from the store's own folders.
TEST(FileStore, OpeningRemovesTemporaryFilesThatKilledSavesLeftBehind) {
    TempDir dir;
    const auto root = dir / "lib";
    const auto session = root / "Recordings" / Uuid::generate().toString();
    // Builds names in the form the store's temporaries take: hidden, the target's name, then .tmp-
    // and a suffix. The kept list below changes one part at a time to show what falls outside that
    // form.
    const auto leftover = [](const fs::path& folder, const std::string& target) {
        return folder / ("." + target + ".tmp-0123456789ab");
    };
    // The leftovers sit at every level the store writes to: the root, Schemas, a session folder
    // and its Chunks folder.
    const std::vector<fs::path> leftovers = {
        leftover(root, "sessions-v1.json"),
        leftover(root / "Schemas", "codex-memo-response.schema.json"),
        leftover(session, "transcript-v1.json"),
        leftover(session, "memo-v1.json"),
        leftover(session / "Chunks", "chunks-v1.json"),
        leftover(session / "Chunks", "chunk-0003-transcript-v1.json"),
    };
    for (const auto& file : leftovers) {
        writeFile(file, "half a save");
    }
    // A folder outside the library. A temporary-named file there must survive, also when reached
    // through the linked session folder below.
    const auto outside = dir / "elsewhere";
    const std::vector<fs::path> kept = {
        session / "audio.m4a",
        session / ".audio.m4a.tmp-0123",                           // not the temporaries' pattern
        session / ".memo-v1.json.tmp-0123456789AB",                // upper-case digits are not ours
        session / "memo-v1.json.tmp-0123456789ab",                 // not hidden
        session / "Chunks" / "sub" / leftover("", "memo-v1.json"), // deeper than the store writes
        root / "Recordings" / "not-a-session" / leftover("", "memo-v1.json"),
        leftover(outside, "memo-v1.json"),
    };
    for (const auto& file : kept) {
        writeFile(file, "keep");
    }
    // Links are never followed, whether they are named like a temporary or lead to a folder.
    fs::create_directory_symlink(outside, root / "Recordings" / "linked-session");
    fs::create_symlink(outside / leftover("", "memo-v1.json").filename(), leftover(session, "linked.json"));

    // Opening alone clears them, with no save or load needed.
    ASSERT_TRUE(openStore(root));
    for (const auto& file : leftovers) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    for (const auto& file : kept) {
        EXPECT_EQ(readFile(file), "keep") << file;
    }
    EXPECT_TRUE(fs::is_symlink(leftover(session, "linked.json")));
}

// A regular file stands where a folder must go, so the open fails and reports which file system
// operation was refused.
TEST(FileStore, OpeningFailsWithTheFileSystemErrorWhenAFolderCannotBeMade) {
    TempDir dir;
    writeFile(dir / "plain-file", "x");
    auto store = FileStore::open(dir / "plain-file" / "library");
    ASSERT_FALSE(store);
    const auto* error = store.error().as<FileSystemError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->operation(), FileSystemError::Operation::createDirectory);
}

TEST(FileStore, DefaultRootFollowsXdgDataHomeElseTheHomeFolder) {
    const struct {
        std::optional<std::string> dataHome;
        const char* expected;
    } cases[] = {
        {"/data/alice", "/data/alice/VuzadAdoze"},
        {std::nullopt, "/home/alice/.local/share/VuzadAdoze"},
        {"", "/home/alice/.local/share/VuzadAdoze"},
        {"relative/data", "/home/alice/.local/share/VuzadAdoze"}, // relative values are ignored
    };
    // HOME is pinned for all cases, so the fallback path is the same whatever the test machine's
    // home is.
    ScopedEnvironmentVariable home("HOME", "/home/alice");
    for (const auto& c : cases) {
        ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", c.dataHome);
        auto root = FileStore::defaultRootDirectory();
        ASSERT_TRUE(root);
        EXPECT_EQ(*root, fs::path(c.expected)) << c.dataHome.value_or("(unset)");
    }
}

TEST(FileStore, LocationsHaveTheirFixedNamesAndMakeFoldersButNoFiles) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    // Parsed from lower-case text, while the expected session path uses upper case, so folder
    // names use the id's upper-case form.
    const auto id = Uuid::parse("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0").value();
    const std::string session = "Recordings/0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0";
    const struct {
        std::function<FileStore::Result<fs::path>()> location;
        std::string expected;
    } cases[] = {
        {[&] { return store->createSessionDirectory(id); }, session},
        {[&] { return store->audioURL(id, "audio.m4a"); }, session + "/audio.m4a"},
        {[&] { return store->normalizedAudioURL(id); }, session + "/audio-16khz-mono.wav"},
        {[&] { return store->systemAudioURL(id); }, session + "/system-audio.m4a"},
        {[&] { return store->microphoneAudioURL(id); }, session + "/microphone.m4a"},
        {[&] { return store->rawCaptureURL(id); }, session + "/raw-capture.mp4"},
        {[&] { return store->transcriptURL(id); }, session + "/transcript-v1.json"},
        {[&] { return store->memoURL(id); }, session + "/memo-v1.json"},
        {[&] { return store->chunkDirectory(id); }, session + "/Chunks"},
        {[&] { return store->chunkManifestURL(id); }, session + "/Chunks/chunks-v1.json"},
        {[&] { return store->chunkMixedAudioURL(id, 7); }, session + "/Chunks/chunk-0007.m4a"},
        {[&] { return store->chunkNormalizedAudioURL(id, 7); },
         session + "/Chunks/chunk-0007-16khz-mono.wav"},
        {[&] { return store->chunkSystemAudioURL(id, 7); }, session + "/Chunks/chunk-0007-system.m4a"},
        {[&] { return store->chunkMicrophoneAudioURL(id, 0); },
         session + "/Chunks/chunk-0000-microphone.m4a"},
        {[&] { return store->chunkTranscriptURL(id, 7); }, session + "/Chunks/chunk-0007-transcript-v1.json"},
        {[&] { return store->chunkMixedAudioURL(id, 12345); }, session + "/Chunks/chunk-12345.m4a"},
    };
    // Chunk numbers are padded to four digits, so 7 gives chunk-0007. A larger index such as 12345
    // keeps all its digits instead of being cut.
    for (const auto& c : cases) {
        auto location = c.location();
        ASSERT_TRUE(location) << c.expected;
        EXPECT_EQ(*location, dir / "lib" / c.expected);
    }
    // After all these calls the tree holds only folders: the session folder and its Chunks were
    // made by the location calls, and no file was written.
    EXPECT_EQ(tree(dir / "lib"),
              (std::vector<std::string>{"Recordings", session, session + "/Chunks", "Schemas"}));
}

// The index is sorted by start time, newest first, and the sort is stable, so ten-first stays
// ahead of ten-second in both the file and the loaded list.
TEST(FileStore, SessionsAreStoredAndLoadedNewestFirstKeepingTheOrderOfEqualStarts) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    const std::vector<RecordingSession> given = {
        test::fullSession("nine", "2025-01-31T09:00:00Z"),
        test::fullSession("eleven", "2025-01-31T11:00:00Z"),
        test::fullSession("ten-first", "2025-01-31T10:00:00Z"),
        test::fullSession("ten-second", "2025-01-31T10:00:00Z"),
    };
    ASSERT_TRUE(store->saveSessions(given));
    const std::vector<std::string> newestFirst = {"eleven", "ten-first", "ten-second", "nine"};
    EXPECT_EQ(titlesInFile(dir / "lib" / "sessions-v1.json"), newestFirst);

    auto loaded = store->loadSessions();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(titlesOf(*loaded), newestFirst);
    EXPECT_EQ((*loaded)[0], given[1]) << "every field survives the round trip";

    // An index written in another order (by an older version, or by hand) is sorted on load,
    // again keeping equal starts in file order.
    auto json = nlohmann::json::parse(readFile(dir / "lib" / "sessions-v1.json"));
    std::reverse(json.begin(), json.end());
    writeFile(dir / "lib" / "sessions-v1.json", json.dump());
    loaded = store->loadSessions();
    ASSERT_TRUE(loaded);
    // The reversed file reads nine, ten-second, ten-first, eleven. The stable newest-first sort
    // keeps ten-second ahead of ten-first here.
    EXPECT_EQ(titlesOf(*loaded), (std::vector<std::string>{"eleven", "ten-second", "ten-first", "nine"}));
}

// A start after 2262 used to load as a date of the 1700s and be saved back that way.
TEST(FileStore, AnIndexWithDatesPastTwentyTwoSixtyTwoLoadsAndSavesThemUnchanged) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    auto far = test::fullSession("far", "2300-01-31T09:05:00Z");
    auto near = test::fullSession("near", "2025-01-31T09:05:00Z");
    auto json = nlohmann::json::array({near.toJson(), far.toJson()});
    writeFile(dir / "lib" / "sessions-v1.json", json.dump());

    auto loaded = store->loadSessions();
    ASSERT_TRUE(loaded) << loaded.error().description();
    EXPECT_EQ(titlesOf(*loaded), (std::vector<std::string>{"far", "near"}));
    EXPECT_EQ((*loaded)[0], far);
    ASSERT_TRUE(store->saveSessions(*loaded));
    const auto written = nlohmann::json::parse(readFile(dir / "lib" / "sessions-v1.json"));
    EXPECT_EQ(written[0]["startedAt"], "2300-01-31T09:05:00Z");
    EXPECT_EQ(written[0]["endedAt"], "2300-01-31T10:07:05Z");

    // A date no stored form can spell is refused, and the index on disk stays as it was.
    far.startedAt = DateTime{std::chrono::sys_days{std::chrono::year{10000} / 1 / 1}};
    const auto before = readFile(dir / "lib" / "sessions-v1.json");
    auto refused = store->saveSessions({far, near});
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().as<JsonEncodingError>(), nullptr);
    EXPECT_EQ(refused.error().as<JsonEncodingError>()->fieldPath(), "[0].startedAt");
    EXPECT_EQ(readFile(dir / "lib" / "sessions-v1.json"), before);
}

// The manifest is sorted by chunk index, and the sort is stable, so the two index-2 chunks keep
// their given order: twoA, then twoB with its duration of 12.
TEST(FileStore, ChunkManifestIsKeptInIndexOrder) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    const auto id = Uuid::generate();
    auto twoA = test::chunk(2, dir.path());
    auto twoB = twoA;
    twoB.duration = 12;
    const std::vector<RecordedAudioChunk> given = {twoA, test::chunk(0, dir.path()), twoB,
                                                   test::chunk(1, dir.path())};

    auto location = store->saveChunkManifest(given, id);
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, *store->chunkManifestURL(id));
    std::vector<std::int64_t> written;
    for (const auto& entry : nlohmann::json::parse(readFile(*location))) {
        written.push_back(entry.at("index").get<std::int64_t>());
    }
    EXPECT_EQ(written, (std::vector<std::int64_t>{0, 1, 2, 2}));

    auto loaded = store->loadChunkManifest(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (std::vector<RecordedAudioChunk>{given[1], given[3], twoA, twoB}));
}

TEST(FileStore, SessionFilesRoundTripAndMissingOnesLoadAsNothing) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    const auto id = Uuid::generate();

    // Loading what does not exist gives nothing and creates nothing: a deleted session stays
    // deleted, with or without its folder.
    const auto loadEverything = [&] {
        auto noMemo = store->loadMemo(id);
        ASSERT_TRUE(noMemo);
        EXPECT_FALSE(*noMemo);
        auto noTranscript = store->loadTranscript(id);
        ASSERT_TRUE(noTranscript);
        EXPECT_FALSE(*noTranscript);
        auto noChunkTranscript = store->loadChunkTranscript(id, 3);
        ASSERT_TRUE(noChunkTranscript);
        EXPECT_FALSE(*noChunkTranscript);
        auto noChunks = store->loadChunkManifest(id);
        ASSERT_TRUE(noChunks);
        EXPECT_TRUE(noChunks->empty());
    };
    loadEverything();
    EXPECT_FALSE(fs::exists(dir / "lib" / "Recordings" / id.toString()));
    ASSERT_TRUE(store->createSessionDirectory(id));
    loadEverything();
    // Loading a chunk transcript or the manifest does not create the Chunks folder, unlike the
    // chunk location calls.
    EXPECT_TRUE(fs::is_empty(dir / "lib" / "Recordings" / id.toString())) << "no Chunks folder either";

    const auto document = test::transcript(id, "Hello");
    const auto chunkDocument = test::transcript(id, "Chunk three");
    const auto memo = test::memo("Weekly sync");
    auto transcriptLocation = store->saveTranscript(document, id);
    auto memoLocation = store->saveMemo(memo, id);
    auto chunkLocation = store->saveChunkTranscript(chunkDocument, id, 3);
    ASSERT_TRUE(transcriptLocation && memoLocation && chunkLocation);
    EXPECT_EQ(*transcriptLocation, *store->transcriptURL(id));
    EXPECT_EQ(*memoLocation, *store->memoURL(id));
    EXPECT_EQ(*chunkLocation, *store->chunkTranscriptURL(id, 3));

    EXPECT_EQ(store->loadTranscript(id).value(), document);
    EXPECT_EQ(store->loadMemo(id).value(), memo);
    EXPECT_EQ(store->loadChunkTranscript(id, 3).value(), chunkDocument);
    // Stored the way every library file is laid out.
    EXPECT_NE(readFile(*memoLocation).find("\"memoHarness\" : \"codex\""), std::string::npos);
}

// Every case must leave the file byte for byte as written. An empty array loads as no sessions,
// while a zero-byte file is a decoding error, not an empty index.
TEST(FileStore, UnreadableIndexFailsTheLoadAndIsLeftUntouched) {
    const auto validSession = test::fullSession("kept", "2025-01-31T09:00:00Z").toJson();
    auto fractionalDate = validSession;
    fractionalDate["startedAt"] = "2025-01-31T09:00:00.250Z";
    auto missingKey = validSession;
    missingKey.erase("state");
    const struct {
        const char* name;
        std::string content;
        bool loads;
    } cases[] = {
        {"empty array", "[]", true},
        {"empty array, any layout", " [\n ]\n", true},
        {"zero-byte file", "", false},
        {"not JSON", "[{", false},
        {"an object instead of a list", "{}", false},
        {"a date with a fraction of a second", nlohmann::json::array({validSession, fractionalDate}).dump(),
         false},
        {"a missing required key", nlohmann::json::array({missingKey}).dump(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto store = openStore(dir / "lib");
        writeFile(dir / "lib" / "sessions-v1.json", c.content);
        auto loaded = store->loadSessions();
        EXPECT_EQ(bool(loaded), c.loads);
        if (loaded) {
            EXPECT_TRUE(loaded->empty());
        } else {
            // Content that is there but is not a valid index is reported as a JSON decoding error.
            EXPECT_NE(loaded.error().as<JsonDecodingError>(), nullptr);
        }
        EXPECT_EQ(readFile(dir / "lib" / "sessions-v1.json"), c.content);
    }

    // Something that is there but cannot be read at all is the file system's error.
    TempDir dir;
    auto store = openStore(dir / "lib");
    // A folder under the index's name can be opened but not read as a file, which turns the
    // failure into a file system error. The folder itself is left in place.
    fs::create_directory(dir / "lib" / "sessions-v1.json");
    auto loaded = store->loadSessions();
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().as<FileSystemError>(), nullptr);
    EXPECT_TRUE(fs::is_directory(dir / "lib" / "sessions-v1.json"));
}

// A name is accepted only as one path component with no leading or trailing white space, no slash
// or backslash, no "..", no NUL and no invalid UTF-8. Hidden names and non-ASCII letters are
// allowed.
TEST(FileStore, AudioFilenamesAreCheckedBeforeAnythingIsCreated) {
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"audio.m4a", true},
        {".hidden.m4a", true},
        {"Reunião 2025.m4a", true},
        {"", false},
        {" audio.m4a", false},
        {"audio.m4a ", false},
        {"audio.m4a\n", false},
        {"\u00A0audio.m4a", false}, // no-break space counts as white space
        {"a/b.m4a", false},
        {"/audio.m4a", false},
        {"a\\b.m4a", false},
        {".", false},
        {"..", false},
        {"a..b.m4a", false},
        {"../other/audio.m4a", false},
        {std::string("audio\0.m4a", 10), false},
        {"audio\xff.m4a", false},
    };
    // The NUL case is built with an explicit length of 10, so the string keeps the bytes after the
    // NUL instead of ending at it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        TempDir dir;
        auto store = openStore(dir / "lib");
        const auto id = Uuid::generate();
        auto location = store->audioURL(id, c.name);
        EXPECT_EQ(bool(location), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*location, dir / "lib" / "Recordings" / id.toString() / c.name);
        } else {
            ASSERT_NE(location.error().as<FileStoreError>(), nullptr);
            EXPECT_EQ(*location.error().as<FileStoreError>(), FileStoreError::unsafeAudioFilename(c.name));
            EXPECT_EQ(location.error().description(), "Audio filename must be a single safe file name.");
            // A refused name creates nothing, not even the session folder that an accepted name's
            // location call makes.
            EXPECT_TRUE(fs::is_empty(dir / "lib" / "Recordings"));
        }
    }
}

// Deleting twice must succeed both times: the second call finds nothing to remove.
TEST(FileStore, DeletingSessionDataRemovesItsFolderAndSucceedsWhenNothingIsThere) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    const auto id = Uuid::generate();
    const auto other = Uuid::generate();
    ASSERT_TRUE(store->saveChunkManifest({test::chunk(0, dir.path())}, id));
    ASSERT_TRUE(store->saveMemo(test::memo("x"), id));
    ASSERT_TRUE(store->saveMemo(test::memo("y"), other));
    ASSERT_TRUE(store->saveSessions({test::fullSession("x", "2025-01-31T09:00:00Z")}));
    const auto index = readFile(dir / "lib" / "sessions-v1.json");

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto deleted = store->deleteSessionData(id);
        EXPECT_TRUE(deleted) << "attempt " << attempt;
    }
    EXPECT_FALSE(fs::exists(dir / "lib" / "Recordings" / id.toString()));
    EXPECT_TRUE(fs::exists(dir / "lib" / "Recordings" / other.toString() / "memo-v1.json"));
    // Deletion touches only the session's folder. The other session's memo and the index stay as
    // they were.
    EXPECT_EQ(readFile(dir / "lib" / "sessions-v1.json"), index) << "the index is the caller's to change";
}

TEST(FileStore, AFailedSaveKeepsThePreviousFileAndPassesTheErrorOn) {
    struct Case {
        const char* name;
        std::function<FileStore::Result<fs::path>(FileStore&, const Uuid&, const fs::path&)> save;
        bool encodingError;
    };
    const Case cases[] = {
        {"write cut short by the file size limit",
         [](FileStore& store, const Uuid& id, const fs::path&) {
             // The limit applies only inside this lambda. At 64 bytes it cuts the transcript write
             // short, and the failure comes back as a file system error.
             FileSizeLimit limit(64);
             return store.saveTranscript(test::transcript(id, "replacement"), id);
         },
         false},
        {"a number JSON cannot hold",
         [](FileStore& store, const Uuid& id, const fs::path&) {
             auto document = test::transcript(id, "replacement");
             // A NaN has no JSON form, so encoding fails and nothing reaches the file.
             document.segments[1].end = std::numeric_limits<double>::quiet_NaN();
             return store.saveTranscript(document, id);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedTranscript saved;
        ASSERT_FALSE(saved.file.empty());
        auto again = c.save(*saved.store, saved.id, saved.folder());
        ASSERT_FALSE(again);
        if (c.encodingError) {
            EXPECT_NE(again.error().as<JsonEncodingError>(), nullptr);
        } else {
            EXPECT_NE(again.error().as<FileSystemError>(), nullptr);
        }
        saved.expectUnchanged();
    }
}

// Permission bits do not stop root, so the save runs as an unprivileged user.
TEST(FileStore, ASaveIntoAReadOnlySessionFolderFailsAndKeepsThePreviousFile) {
    SavedTranscript saved;
    ASSERT_FALSE(saved.file.empty());
    test::handToUnprivilegedUser(saved.dir.path());
    fs::permissions(saved.folder(), fs::perms::owner_read | fs::perms::owner_exec);

    const auto run = test::runUnprivileged([&] {
        auto again = saved.store->saveTranscript(test::transcript(saved.id, "replacement"), saved.id);
        if (again) {
            return std::string("saved");
        }
        return (again.error().as<FileSystemError>() ? "file system: " : "other: ") +
               again.error().description();
    });
    // Write permission is given back before any skip or assertion, so the folder can be checked
    // and removed afterwards.
    fs::permissions(saved.folder(), fs::perms::owner_all);
    if (run.status == test::ChildResult::Status::cannotDropRoot) {
        GTEST_SKIP() << run.text;
    }
    ASSERT_EQ(run.status, test::ChildResult::Status::finished) << run.text;
    EXPECT_TRUE(run.text.starts_with("file system: ")) << run.text;
    EXPECT_NE(run.text.find("Permission denied"), std::string::npos) << run.text;
    saved.expectUnchanged();
}

// The copy must equal the built-in schema text exactly: 689 bytes ending in a closing brace with
// no trailing line feed. A copy that differs in any byte is rewritten, while an equal one is left
// untouched.
TEST(FileStore, SchemaCopyIsWrittenOnlyWhenItDiffersFromTheSchemaText) {
    TempDir dir;
    auto store = openStore(dir / "lib");
    const auto expected = dir / "lib" / "Schemas" / "codex-memo-response.schema.json";

    auto location = store->codexSchemaURL();
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, expected);
    const auto written = readFile(expected);
    EXPECT_EQ(written.size(), 689u);
    EXPECT_EQ(written.back(), '}');
    EXPECT_EQ(written, codexMemoJSONSchema);

    // An equal copy is left alone: its modification time stays where we put it.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets the copy's access and modification times to a fixed old time, so a rewrite would move
    // the modification time and fail the check below.
    ASSERT_EQ(::utimensat(AT_FDCWD, expected.c_str(), old, 0), 0);
    ASSERT_TRUE(store->codexSchemaURL());
    EXPECT_EQ(fs::last_write_time(expected),
              fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1000000000)));

    const struct {
        const char* name;
        std::string content;
    } damaged[] = {
        {"trailing line feed", std::string(codexMemoJSONSchema) + "\n"},
        {"not UTF-8", "{\xff\xfe}"},
        {"empty", ""},
    };
    // Each damaged copy, even one differing only by a trailing line feed, is replaced with the
    // exact schema text.
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        writeFile(expected, c.content);
        ASSERT_TRUE(store->codexSchemaURL());
        EXPECT_EQ(readFile(expected), codexMemoJSONSchema);
    }

    fs::remove_all(dir / "lib" / "Schemas");
    // Unlike the chunk location calls, which recreate Recordings, the schema location does not
    // remake a removed Schemas folder and fails instead.
    auto failed = store->codexSchemaURL();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().as<FileSystemError>(), nullptr);
    EXPECT_FALSE(fs::exists(dir / "lib" / "Schemas")) << "the folder is not recreated";
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
