/*
 * Tests of AppLibrary's search, tag list, deletion, selection, background memo reads and list
 * saves. Each test writes sessions, memos and transcripts straight to disk with storeLibrary,
 * starts the LibraryAlone fixture so the library reads them, and waits for the start-up reads to
 * settle before it checks anything. matchingTitles runs every search twice, once over the model's
 * own list and once over reversed copies, so an answer can't depend on where a session stands or
 * which object is asked. Hooks on the fixture such as memoLoader and isStoppingRecording let tests
 * hold a background read or a stop at a chosen moment.
 */
#include "app/model/AppLibrary.h"

#include "support/FileSystemProbes.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "LibraryAlone.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::LibraryAlone;

// One session as storeLibrary writes it. An empty memoTags optional writes no memo at all, while
// an empty vector writes a memo with no tags. The default memoSummary is what the "memo summary"
// search case finds.
struct StoredSession {
    std::string title;
    ProcessingState state = ProcessingState::complete;
    std::optional<std::vector<std::string>> memoTags; // none: no memo
    std::string memoSummary = "We agreed on the plan.";
    bool withTranscript = false;
};

// Writes the sessions (newest first, as given) with their memos and transcripts into the
// fixture's library before the library starts.
std::vector<RecordingSession> storeLibrary(LibraryAlone& fixture, const std::vector<StoredSession>& stored) {
    // The store is opened on the fixture's root without the library, so the library meets these
    // files only when it starts and reads the disk.
    auto store = test::openStore(fixture.root);
    std::vector<RecordingSession> sessions;
    int hoursBefore = 0;
    for (const auto& item : stored) {
        RecordingSession session = test::fullSession(item.title, "2026-02-01T12:00:00Z");
        // Each entry starts one hour before the one before it, so the given order is newest first;
        // the third entry, for example, starts two hours before the first.
        session.startedAt -= std::chrono::hours(hoursBefore++);
        session.state = item.state;
        if (item.memoTags) {
            // test::memo's argument comes back later as the memo's suggestedTitle, as the deletion
            // test checks with "Memo of Middle".
            MemoArtifact memo = test::memo("Memo of " + item.title);
            memo.tags = *item.memoTags;
            memo.summary = item.memoSummary;
            // EXPECT rather than ASSERT, because gtest's ASSERT returns from the function and so
            // only works in functions that return void.
            EXPECT_TRUE(store->saveMemo(memo, session.id));
        }
        if (item.withTranscript) {
            EXPECT_TRUE(
                store->saveTranscript(test::transcript(session.id, "Line of " + item.title), session.id));
        }
        sessions.push_back(session);
    }
    // The list is saved once, after every sidecar, in the given order.
    EXPECT_TRUE(store->saveSessions(sessions));
    // The returned sessions carry the ids that tests need to select, update or delete them.
    return sessions;
}

// Builds the set of matching titles from the model's own list, then checks that reversed copies
// get the same answers before returning the first set.
std::set<std::string> matchingTitles(const AppLibrary& model, const QString& query,
                                     const std::optional<QString>& filter) {
    std::set<std::string> titles;
    for (const auto& session : model.sessions()) {
        if (model.sessionMatchesLibraryQuery(session, query, filter)) {
            titles.insert(session.title);
        }
    }
    // A copy of a session, not one of the model's list, is looked up by its id: same answers,
    // in the reverse order too.
    std::vector<RecordingSession> copies(model.sessions().rbegin(), model.sessions().rend());
    std::set<std::string> copiedTitles;
    for (const auto& session : copies) {
        if (model.sessionMatchesLibraryQuery(session, query, filter)) {
            copiedTitles.insert(session.title);
        }
    }
    // A mismatch fails the test, but the titles found in the model's own list are still returned
    // for the caller's check.
    EXPECT_EQ(copiedTitles, titles);
    return titles;
}

TEST(AppLibraryTest, SearchIgnoresCaseAndCompositionButNotAccents) {
    test::testApplication();
    LibraryAlone fixture;
    // " budget " is stored with its spaces and "  " is a blank tag; the checks at the end expect
    // the first trimmed and the second left out. Only the first four sessions get a memo, so only
    // they carry the default summary.
    storeLibrary(fixture,
                 {
                     {"Straße planning", ProcessingState::complete, std::vector<std::string>{" budget "}},
                     {"Café review", ProcessingState::complete, std::vector<std::string>{"Budget"}},
                     {"Cafe\xCC\x81 decomposed", ProcessingState::memoFailed, std::nullopt},
                     {"Plain cafe", ProcessingState::recordingFailed, std::vector<std::string>{"  "}},
                     {"Ωmega 会議 🎙 notes", ProcessingState::complete, std::nullopt},
                 });
    // Started only after the disk is written; startUpReadsSettled waits until the memos are in the
    // index too.
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    const std::set<std::string> all{"Straße planning", "Café review", "Cafe\xCC\x81 decomposed", "Plain cafe",
                                    "Ωmega 会議 🎙 notes"};
    // One search: a query, an optional tag filter, and the titles expected to match.
    struct Case {
        const char* name;
        QString query;
        std::optional<QString> filter;
        std::set<std::string> expected;
    };
    // Worked examples: "STRASSE" finds "Straße" only if ß folds to ss. "cafe" finds only "Plain
    // cafe", because accents count. "AGREED" finds the three sessions with a memo, not the two
    // without one. "recording failed" finds Plain cafe through its state as English text. A blank
    // query trims to nothing and matches all five, including those with no memo.
    const Case cases[] = {
        {"full case folding", QStringLiteral("STRASSE"), std::nullopt, {"Straße planning"}},
        {"precomposed query finds both forms",
         QStringLiteral("café"),
         std::nullopt,
         {"Café review", "Cafe\xCC\x81 decomposed"}},
        {"decomposed query finds both forms",
         QString::fromUtf8("CAFE\xCC\x81"),
         std::nullopt,
         {"Café review", "Cafe\xCC\x81 decomposed"}},
        {"accents count", QStringLiteral("cafe"), std::nullopt, {"Plain cafe"}},
        {"characters outside Latin",
         QStringLiteral("ΩMEGA 会議 🎙"),
         std::nullopt,
         {"Ωmega 会議 🎙 notes"}},
        {"a character beyond the first plane alone",
         QStringLiteral("🎙"),
         std::nullopt,
         {"Ωmega 会議 🎙 notes"}},
        {"spaces and line breaks match all", QStringLiteral("  \n\t "), std::nullopt, all},
        {"query trimmed", QStringLiteral("  straße\n"), std::nullopt, {"Straße planning"}},
        {"state title", QStringLiteral("recording failed"), std::nullopt, {"Plain cafe"}},
        {"memo summary",
         QStringLiteral("AGREED"),
         std::nullopt,
         {"Straße planning", "Café review", "Plain cafe"}},
        {"parts do not run together", QStringLiteral("planning complete"), std::nullopt, {}},
        {"either case of a tag matches both",
         QStringLiteral(""),
         QStringLiteral("budget"),
         {"Straße planning", "Café review"}},
        {"the other case too",
         QStringLiteral(""),
         QStringLiteral("BUDGET"),
         {"Straße planning", "Café review"}},
        {"tag and query together", QStringLiteral("straße"), QStringLiteral("Budget"), {"Straße planning"}},
        {"a blank tag matches nothing", QStringLiteral(""), QStringLiteral("  "), {}},
        {"the filter is not trimmed", QStringLiteral(""), QStringLiteral(" budget "), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE labels any failure with the case name.
        EXPECT_EQ(matchingTitles(*model, c.query, c.filter), c.expected);
    }

    // Trimmed, both letter cases kept, the blank one left out.
    const std::vector<std::string>& tags = model->libraryTags();
    // Comparing as a set ignores order; the size check then makes sure no tag appears twice, which
    // a set would hide.
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()), (std::set<std::string>{"budget", "Budget"}));
    EXPECT_EQ(tags.size(), 2u);
}

// A keystroke searches every session's text laid end to end, many bytes at a time: a query must be
// found at whatever byte it starts, at the very end of the last text too, and never across two.
TEST(AppLibraryTest, AQueryIsFoundWhereverItStands) {
    // Title n is n dashes followed by "Needle#n", so "needle" starts at every byte offset from 0
    // to 39. That covers every alignment of a scan that reads several bytes at once.
    test::testApplication();
    LibraryAlone fixture;
    std::vector<StoredSession> stored;
    std::vector<std::string> titles;
    for (int dashes = 0; dashes < 40; ++dashes) {
        titles.push_back(std::string(static_cast<std::size_t>(dashes), '-') + "Needle#" +
                         std::to_string(dashes));
        stored.push_back({titles.back(), ProcessingState::complete, std::nullopt});
    }
    // The last text of the list ends in its memo's topics.
    stored.back().memoTags = std::vector<std::string>{};
    storeLibrary(fixture, stored);
    {
        auto store = test::openStore(fixture.root);
        auto sessions = store->loadSessions().value();
        MemoArtifact memo = test::memo("Closing memo");
        memo.topics = {"tail-end"};
        ASSERT_TRUE(store->saveMemo(memo, sessions.back().id));
    }
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    // Computes the expected answer the plain way: ASCII-lowercase each title and look for the
    // query inside it. The unsigned char cast keeps std::tolower away from negative values.
    const auto containing = [&](const std::string& part) {
        std::set<std::string> found;
        for (const auto& title : titles) {
            std::string lower = title;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower.find(part) != std::string::npos) {
                found.insert(title);
            }
        }
        return found;
    };
    // Examples: "#3" finds #3 and #30 to #39, 11 titles. Sixteen dashes then "needle" finds titles
    // 16 to 39. Thirty-five dashes then "needle#39" finds only title 39. "#0-" and
    // "needle#0needle" appear in no single title, only where two texts would meet, so they must
    // find nothing.
    const char* queries[] = {"needle",
                             "n",
                             "#",
                             "-n",
                             "e#",
                             "#3",
                             "#39",
                             "9",
                             "le#1",
                             "----------------needle",
                             "-----------------------------------needle#39",
                             "tail-end",
                             "d",
                             "#0-",
                             "needle#0needle"};
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        std::set<std::string> expected = containing(query);
        // "tail-end" appears only in the last session's memo topics, so that session is added by
        // hand. For "d", every title already contains one through "Needle", so the insert changes
        // nothing there; the case checks a match on the very last byte of all the text.
        if (std::string(query) == "tail-end" || std::string(query) == "d") {
            expected.insert(titles.back());
        }
        EXPECT_EQ(matchingTitles(*fixture.library, QString::fromUtf8(query), std::nullopt), expected);
    }
}

TEST(AppLibraryTest, AnUpdatedSessionIsFoundByItsNewTexts) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored = storeLibrary(
        fixture, {
                     {"Roadmap review", ProcessingState::transcribing, std::nullopt},
                     {"Hiring plan", ProcessingState::complete, std::vector<std::string>{"people"}},
                 });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    // The index after any update is the one a fresh start would build.
    const auto expectFreshIndex = [&] {
        for (const auto& session : model->sessions()) {
            const auto memo = model->memoCache().find(session.id);
            const auto entry = model->librarySearchIndex().entries.find(session.id);
            ASSERT_NE(entry, model->librarySearchIndex().entries.end()) << session.title;
            EXPECT_EQ(entry->second, AppLibrary::librarySearchEntry(
                                         session, memo == model->memoCache().end() ? nullptr : &memo->second,
                                         AppLanguage::english))
                << session.title;
        }
    };

    // Asked once before the update: the same folded query afterwards must not get the old answer.
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("quarterly"), std::nullopt), std::set<std::string>{});
    // stored[0] is "Roadmap review" in the transcribing state; both its title and its state
    // change.
    RecordingSession renamed = stored[0];
    renamed.title = "Quarterly numbers";
    renamed.state = ProcessingState::complete;
    model->updateSession(renamed);
    expectFreshIndex();
    // Neither the old title nor the old state's text may still match after the update.
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("roadmap"), std::nullopt), std::set<std::string>{});
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("QUARTERLY"), std::nullopt),
              std::set<std::string>{"Quarterly numbers"});
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("transcribing"), std::nullopt), std::set<std::string>{});

    // Unchanged, then a new session in front: the places of the others move.
    model->updateSession(renamed);
    RecordingSession added = test::fullSession("Offsite", "2026-02-02T12:00:00Z");
    model->updateSession(added);
    expectFreshIndex();
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("offsite"), std::nullopt),
              std::set<std::string>{"Offsite"});
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("plan"), std::nullopt),
              std::set<std::string>{"Hiring plan"});

    // "Hiring plan" keeps its memo with the "people" tag, so the tag filter still applies to the
    // renamed session and the tag list stays as it was.
    RecordingSession hiring = stored[1];
    hiring.title = "Hiring plan v2";
    model->updateSession(hiring);
    expectFreshIndex();
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("v2"), QStringLiteral("people")),
              std::set<std::string>{"Hiring plan v2"});
    EXPECT_EQ(model->libraryTags(), std::vector<std::string>{"people"});

    // New sessions in front whose memos are known already: one with a tag the library has, one
    // with a tag it lacks, which the tag list then shows.
    struct Inserted {
        const char* title;
        std::vector<std::string> tags;
        std::vector<std::string> libraryTags;
    };
    const Inserted inserted[] = {
        {"Budget call", {"people"}, {"people"}},
        {"Launch party", {"fun", "people"}, {"fun", "people"}},
    };
    int hoursLater = 0;
    for (const auto& item : inserted) {
        SCOPED_TRACE(item.title);
        RecordingSession session = test::fullSession(item.title, "2026-02-03T12:00:00Z");
        // Each inserted session starts an hour later than the one before it, so each goes in front
        // of all the others.
        session.startedAt += std::chrono::hours(++hoursLater);
        MemoArtifact memo = test::memo("Memo of " + std::string(item.title));
        memo.tags = item.tags;
        // The memo is cached before the insert, so the insert itself must bring its tags into the
        // index and the tag list. "fun" appears only after "Launch party", and sorts before
        // "people".
        model->cacheGeneratedMemo(session.id, memo);
        model->insertSessionUnsaved(session);
        expectFreshIndex();
        EXPECT_EQ(model->libraryTags(), item.libraryTags);
        EXPECT_TRUE(
            matchingTitles(*model, QStringLiteral(""), QStringLiteral("people")).contains(item.title));
        EXPECT_EQ(matchingTitles(*model, QString::fromUtf8(item.title), std::nullopt),
                  std::set<std::string>{item.title});
    }
    fixture.flushSessionSaves();
}

// A keystroke finds a session of the list by its place: a list set anew, of the same length, must
// not be searched with the entries of the sessions that stood at those places before.
TEST(AppLibraryTest, AListSetAnewIsSearchedAsItStands) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored = storeLibrary(fixture, {
                                                  {"Alpha", ProcessingState::complete, std::nullopt},
                                                  {"Bravo", ProcessingState::complete, std::nullopt},
                                                  {"Charlie", ProcessingState::complete, std::nullopt},
                                              });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary& library = *fixture.library;
    EXPECT_EQ(matchingTitles(library, QStringLiteral("alpha"), std::nullopt), std::set<std::string>{"Alpha"});

    RecordingSession delta = test::fullSession("Delta", "2026-02-01T13:00:00Z");
    struct Case {
        const char* name;
        std::vector<RecordingSession> list;
        QString query;
        std::set<std::string> expected;
    };
    // Reversing the list moves Alpha from place 0 to place 2, so a search that used the entry of
    // whatever used to stand there would report Charlie. In the last two cases Delta takes Alpha's
    // place. "a" matches both Alpha and Delta, so only "delta" catches a stale entry: Alpha's text
    // does not contain it.
    const Case cases[] = {
        {"the same sessions the other way round",
         {stored[2], stored[1], stored[0]},
         QStringLiteral("alpha"),
         {"Alpha"}},
        {"one session in place of another",
         {delta, stored[1], stored[2]},
         QStringLiteral("a"),
         {"Delta", "Bravo", "Charlie"}},
        {"the new one asked for by name", {delta, stored[1], stored[2]}, QStringLiteral("delta"), {"Delta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the list in memory is replaced; nothing is saved here.
        library.setSessions(c.list);
        EXPECT_EQ(matchingTitles(library, c.query, std::nullopt), c.expected);
    }
}

TEST(AppLibraryTest, TagsAreOrderedForTheInterfaceLanguageIgnoringCase) {
    test::testApplication();
    struct Case {
        std::vector<std::string> language;
        std::vector<std::string> expected;
    };
    // Each case lists the tags in the order expected for that interface language.
    const Case cases[] = {
        {{"en-US"}, {"apple", "Banana", "cherry", "Zebra"}},
        // Spanish sorts "ñ" after "n", English folds it in with "n".
        {{"es-ES"}, {"nube", "Nuez", "ñandú"}},
        {{"en-US"}, {"ñandú", "nube", "Nuez"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.front() + " " + c.expected.front());
        // A fresh fixture for each case, started with that case's interface language.
        LibraryAlone fixture(c.language);
        std::vector<std::string> shuffled = c.expected;
        // Reversed, so the order on disk is never already the expected one.
        std::reverse(shuffled.begin(), shuffled.end());
        // One session carries every tag, so the order can come only from sorting.
        storeLibrary(fixture, {{"Only", ProcessingState::complete, shuffled}});
        fixture.start();
        ASSERT_TRUE(fixture.startUpReadsSettled());
        EXPECT_EQ(fixture.library->libraryTags(), c.expected);
    }
}

TEST(AppLibraryTest, DeletingTheSelectedSessionSelectsTheNewestRemaining) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored = storeLibrary(
        fixture, {
                     {"Newest", ProcessingState::complete, std::vector<std::string>{"a"}},
                     {"Middle", ProcessingState::complete, std::vector<std::string>{"b"}, "Summary", true},
                     {"Oldest", ProcessingState::complete, std::nullopt},
                 });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    // At start the newest session is the selected one.
    ASSERT_EQ(model->selectedSessionID(), stored[0].id);
    // A session's files live in a folder named by its id under Recordings.
    const auto folder = fixture.root / "Recordings" / stored[0].id.toString();
    ASSERT_TRUE(std::filesystem::exists(folder));

    model->deleteSession(stored[0].id);
    // The deleted session is recorded as deleted, and its memo leaves the cache at once.
    EXPECT_TRUE(model->deletedSessionIDs().contains(stored[0].id));
    EXPECT_FALSE(model->memoCache().contains(stored[0].id));
    EXPECT_EQ(model->selectedSessionID(), stored[1].id);
    // The deleted session's files are gone from the screen at once; the next one's follow.
    EXPECT_EQ(model->currentTranscript(), std::nullopt);
    EXPECT_EQ(model->currentMemo(), std::nullopt);
    // Waits for the new selection's transcript and memo to be read.
    ASSERT_TRUE(fixture.selectionSettled());
    ASSERT_TRUE(model->currentTranscript());
    EXPECT_EQ(model->currentTranscript()->sessionID, stored[1].id);
    ASSERT_TRUE(model->currentMemo());
    EXPECT_EQ(model->currentMemo()->suggestedTitle, "Memo of Middle");
    // "a" left with Newest; only Middle's "b" remains.
    EXPECT_EQ(model->libraryTags(), std::vector<std::string>{"b"});
    EXPECT_FALSE(model->librarySearchIndex().entries.contains(stored[0].id));

    fixture.flushSessionSaves();
    // The folder is checked only after the queued saves are flushed.
    EXPECT_FALSE(std::filesystem::exists(folder));
    auto store = test::openStore(fixture.root);
    EXPECT_EQ(store->loadSessions().value_or(std::vector<RecordingSession>{}),
              (std::vector<RecordingSession>{stored[1], stored[2]}));

    // A deleted session is never written back.
    model->updateSession(stored[0]);
    EXPECT_EQ(model->sessions().size(), 2u);

    // Deleting the others leaves nothing selected.
    model->deleteSession(stored[2].id);
    EXPECT_EQ(model->selectedSessionID(), stored[1].id);
    model->deleteSession(stored[1].id);
    EXPECT_EQ(model->selectedSessionID(), std::nullopt);
    EXPECT_EQ(model->currentTranscript(), std::nullopt);
    EXPECT_EQ(model->currentMemo(), std::nullopt);
    EXPECT_TRUE(model->libraryTags().empty());
    EXPECT_EQ(model->selectedSession(), std::nullopt);
    model->deleteSession(stored[1].id); // not in the list: nothing happens
    fixture.flushSessionSaves();
    // The default holds one session, so a failed load fails this check instead of passing as an
    // empty list.
    EXPECT_TRUE(store->loadSessions().value_or(std::vector<RecordingSession>{stored[0]}).empty());
    // No deletion failed, so no banner was raised.
    EXPECT_TRUE(fixture.banners.empty());
}

TEST(AppLibraryTest, RefusesToDeleteARecordingOrTheSelectedSessionWhileItStops) {
    test::testApplication();
    LibraryAlone fixture;
    auto stored = storeLibrary(fixture, {
                                            {"Stopping", ProcessingState::complete, std::nullopt},
                                            {"Recording", ProcessingState::complete, std::nullopt},
                                        });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    // A session left recording by an earlier run is failed at start; this one records now.
    stored[1].state = ProcessingState::recording;
    model->updateSession(stored[1]);
    // stored[0], the newest, is the selected session, so neither it nor the recording session may
    // be deleted while the stop runs.
    fixture.isStoppingRecording = true;
    EXPECT_FALSE(model->canDeleteSession(stored[0]));
    EXPECT_FALSE(model->canDeleteSession(stored[1]));
    // Both deletions are refused: the list keeps both sessions and nothing is recorded as deleted.
    model->deleteSession(stored[0].id);
    model->deleteSession(stored[1].id);
    EXPECT_EQ(model->sessions().size(), 2u);
    EXPECT_TRUE(model->deletedSessionIDs().empty());
    fixture.isStoppingRecording = false;
    // Once the stop ends, the selected session can be deleted again. stored[1] is still recording,
    // so it is not checked.
    EXPECT_TRUE(model->canDeleteSession(stored[0]));
}

TEST(AppLibraryTest, AFailedSaveAfterDeletionShowsTheDeletionBanner) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored = storeLibrary(fixture, {
                                                  {"First", ProcessingState::complete, std::nullopt},
                                                  {"Second", ProcessingState::complete, std::nullopt},
                                                  {"Third", ProcessingState::complete, std::nullopt},
                                              });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    // Earlier saves are flushed first, so only the deletion's save runs under the limit below.
    fixture.flushSessionSaves();
    {
        // The limit stays in force until the closing brace, around the deletion and its save.
        test::FileSizeLimit limit(512);
        model->deleteSession(stored[2].id);
        fixture.flushSessionSaves();
    }
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.banners.empty(); }));
    ASSERT_EQ(fixture.banners.size(), 1u);
    EXPECT_TRUE(fixture.banners[0].startsWith(QStringLiteral("Recording could not be deleted: ")))
        << fixture.banners[0].toStdString();
    // Something must follow the prefix: the failure's own text.
    EXPECT_GT(fixture.banners[0].size(), QStringLiteral("Recording could not be deleted: ").size());
    // Gone from memory and from the disk; the list file still names it until the next save.
    EXPECT_EQ(model->sessions().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fixture.root / "Recordings" / stored[2].id.toString()));
    auto store = test::openStore(fixture.root);
    EXPECT_EQ(store->loadSessions().value_or(std::vector<RecordingSession>{}).size(), 3u);
}

TEST(AppLibraryTest, DeletionMessageInEachLanguage) {
    // Each language gets its own prefix, and the error's text follows it unchanged.
    const AppError error = AppError::other("Disk full.");
    EXPECT_EQ(AppLibrary::recordingDeletionFailedMessage(error, AppLanguage::english),
              QStringLiteral("Recording could not be deleted: Disk full."));
    EXPECT_EQ(AppLibrary::recordingDeletionFailedMessage(error, AppLanguage::portugueseBrazil),
              QStringLiteral("Não foi possível excluir a gravação: Disk full."));
    EXPECT_EQ(AppLibrary::recordingDeletionFailedMessage(error, AppLanguage::spanish),
              QStringLiteral("No se pudo eliminar la grabación: Disk full."));
}

TEST(AppLibraryTest, AMemoWarmUpRacingADeletionBringsNoFolderBack) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored =
        storeLibrary(fixture, {
                                  {"Kept", ProcessingState::complete, std::vector<std::string>{"k"}},
                                  {"Deleted", ProcessingState::complete, std::vector<std::string>{"d"}},
                              });
    // Only this session's background memo read is held.
    const Uuid target = stored[1].id;
    const auto mainThread = std::this_thread::get_id();
    std::promise<void> reading;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> readDone;
    std::atomic<int> warmReads{0};

    // The shared_future is captured by value, so the copy inside the loader stays valid on any
    // thread. Reads on the main thread pass straight through and are not counted.
    fixture.memoLoader = [&, released](FileStore& store, const Uuid& id) {
        if (std::this_thread::get_id() != mainThread && id == target) {
            // Tells the test that the background warm-up has reached the target's memo and is
            // about to block.
            reading.set_value();
            released.wait();
            auto memo = store.loadMemo(id);
            readDone.set_value();
            ++warmReads;
            return memo;
        }
        if (std::this_thread::get_id() != mainThread) {
            ++warmReads;
        }
        return store.loadMemo(id);
    };
    fixture.start();
    AppLibrary* model = fixture.library.get();
    // Deletion starts only once that read is held, so the deletion and the read overlap.
    reading.get_future().wait();

    model->deleteSession(target);
    fixture.flushSessionSaves();
    const auto folder = fixture.root / "Recordings" / target.toString();
    EXPECT_FALSE(std::filesystem::exists(folder));

    // The held read now goes ahead against the store; the folder must still not come back.
    release.set_value();
    readDone.get_future().wait();
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The warm-up's results arrive and leave the deleted session out.
    ASSERT_TRUE(test::waitUntil([&] { return warmReads == 2; }));
    ASSERT_TRUE(test::backgroundReadsSettled(*model));
    EXPECT_FALSE(model->memoCache().contains(target));
    EXPECT_EQ(model->libraryTags(), std::vector<std::string>{"k"});
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(AppLibraryTest, SelectingReloadsTheSidecarsFromDisk) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored = storeLibrary(
        fixture, {
                     {"First", ProcessingState::complete, std::nullopt},
                     {"Second", ProcessingState::complete, std::vector<std::string>{"x"}, "Summary", true},
                 });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    // The newest session, "First", is selected at start and has no memo.
    EXPECT_EQ(model->currentMemo(), std::nullopt);
    model->select(stored[1].id);
    ASSERT_TRUE(model->selectedSession());
    EXPECT_EQ(model->selectedSession()->title, "Second");
    ASSERT_TRUE(fixture.selectionSettled());
    ASSERT_TRUE(model->currentMemo());
    ASSERT_TRUE(model->currentTranscript());

    // A memo written meanwhile is picked up by selecting again, and reaches the search.
    auto store = test::openStore(fixture.root);
    MemoArtifact memo = test::memo("Fresh");
    memo.tags = {"new"};
    ASSERT_TRUE(store->saveMemo(memo, stored[0].id));
    // The memo written straight to the store is read again from disk when First is selected.
    model->select(stored[0].id);
    // Another session's memo is never shown under this one while its own is read.
    EXPECT_EQ(model->currentMemo(), std::nullopt);
    ASSERT_TRUE(fixture.selectionSettled());
    EXPECT_EQ(model->currentMemo(), memo);
    // The new memo's tag joins Second's "x", in sorted order.
    EXPECT_EQ(model->libraryTags(), (std::vector<std::string>{"new", "x"}));
    // First was stored with no transcript.
    EXPECT_EQ(model->currentTranscript(), std::nullopt);

    model->select(std::nullopt);
    EXPECT_EQ(model->currentMemo(), std::nullopt);
    EXPECT_EQ(model->currentTranscript(), std::nullopt);
    EXPECT_EQ(model->selectedSession(), std::nullopt);
}

TEST(AppLibraryTest, TheLibraryOpensBeforeItsMemosAreRead) {
    test::testApplication();
    LibraryAlone fixture;
    storeLibrary(fixture, {
                              {"Newest", ProcessingState::complete, std::vector<std::string>{"new"}},
                              {"Older", ProcessingState::complete, std::vector<std::string>{"old"}},
                          });
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> mainThreadReads{0};
    // Opened when the test ends whatever happened, so the held reads never outlive it.
    struct Held {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Guards against a second set_value, which std::promise would reject by throwing.
        bool open = false;
        void letGo() {
            if (!open) {
                open = true;
                release.set_value();
            }
        }
        ~Held() { letGo(); }
    } held;
    // Every memo read through the loader blocks until letGo, and reads on the main thread are
    // counted; the test expects none.
    fixture.memoLoader = [&mainThreadReads, mainThread, released = held.released](FileStore& store,
                                                                                  const Uuid& id) {
        if (std::this_thread::get_id() == mainThread) {
            ++mainThreadReads;
        }
        released.wait();
        return store.loadMemo(id);
    };
    fixture.start();
    AppLibrary* model = fixture.library.get();
    // The list is there while every memo read still waits; the selection's own files come apart.
    EXPECT_EQ(model->sessions().size(), 2u);
    // The list is already there and the warm-up still reports itself as running, while every
    // loader read waits.
    EXPECT_TRUE(model->isWarmingMemos());
    // The selection's memo arrives while every loader read is still held, as the test expects.
    ASSERT_TRUE(fixture.selectionSettled());
    ASSERT_TRUE(model->currentMemo());
    EXPECT_EQ(model->libraryTags(), std::vector<std::string>{"new"});

    held.letGo();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    // Once released, Older's tag joins the list and its memo text becomes searchable.
    EXPECT_EQ(model->libraryTags(), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(matchingTitles(*model, QStringLiteral("memo of older"), std::nullopt),
              std::set<std::string>{"Older"});
    EXPECT_EQ(mainThreadReads, 0);
}

TEST(AppLibraryTest, OnlyTheLastSelectionsFilesShow) {
    test::testApplication();
    LibraryAlone fixture;
    const auto stored = storeLibrary(
        fixture, {
                     {"First", ProcessingState::complete, std::vector<std::string>{"a"}, "One", true},
                     {"Second", ProcessingState::complete, std::vector<std::string>{"b"}, "Two", true},
                     {"Third", ProcessingState::complete, std::vector<std::string>{"c"}, "Three", true},
                 });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary* model = fixture.library.get();
    std::vector<std::string> memosShown;
    // Records each memo shown, with "none" when the memo is cleared.
    QObject::connect(model, &AppLibrary::currentMemoChanged, model, [&] {
        memosShown.push_back(model->currentMemo() ? model->currentMemo()->suggestedTitle : "none");
    });

    // Clicked through quickly: the answers for the sessions passed by come back late and are dropped.
    model->select(stored[1].id);
    model->select(stored[2].id);
    model->select(stored[1].id);
    ASSERT_TRUE(fixture.selectionSettled());
    ASSERT_TRUE(model->currentTranscript());
    EXPECT_EQ(model->currentTranscript()->sessionID, stored[1].id);
    // One clear, then only Second's memo; no memo of Third was ever shown.
    EXPECT_EQ(memosShown, (std::vector<std::string>{"none", "Memo of Second"}));

    // A memo shown while the read runs is newer than the file: it stays, the transcript comes.
    model->select(stored[2].id);
    const MemoArtifact fresh = test::memo("Just generated");
    // Set while Third's files are still being read.
    model->setCurrentMemo(fresh);
    ASSERT_TRUE(fixture.selectionSettled());
    EXPECT_EQ(model->currentMemo(), fresh);
    ASSERT_TRUE(model->currentTranscript());
    EXPECT_EQ(model->currentTranscript()->sessionID, stored[2].id);
}

// Saves hand the writer the sessions copied when they last changed: a change that reaches no save
// would write an old session back over a newer one. Each step changes the list the way one caller
// does, then saves; the list on disk must then be the list in memory.
TEST(AppLibraryTest, EachSaveWritesTheListAsItIsNow) {
    test::testApplication();
    LibraryAlone fixture;
    // "Second" is stored in the recording state, so the revise step below has one session to fail.
    const auto stored = storeLibrary(fixture, {
                                                  {"First", ProcessingState::complete, std::nullopt},
                                                  {"Second", ProcessingState::recording, std::nullopt},
                                                  {"Third", ProcessingState::complete, std::nullopt},
                                                  {"Fourth", ProcessingState::complete, std::nullopt},
                                              });
    fixture.start();
    ASSERT_TRUE(fixture.startUpReadsSettled());
    AppLibrary& library = *fixture.library;
    RecordingSession recording = test::fullSession("New recording", "2026-02-02T09:00:00Z");
    recording.state = ProcessingState::recording;

    struct Step {
        const char* name;
        std::function<void()> changeThenSave;
    };
    const std::vector<Step> steps = {
        {"the list saved as it was read", [&] { library.saveSessionList(); }},
        {"the list revised, as the start does",
         [&] {
             // The callback returns true only for sessions it changed: here, recording turns to
             // recordingFailed.
             library.reviseSessionsThenSave([](RecordingSession& session) {
                 if (session.state != ProcessingState::recording) {
                     return false;
                 }
                 session.state = ProcessingState::recordingFailed;
                 return true;
             });
         }},
        {"a duration set in memory, saved by the next save",
         [&] {
             // The duration stays only in memory until the saveSessionList call that follows.
             library.setSessionDurationUnsaved(stored[2].id, 42);
             library.saveSessionList();
         }},
        {"a session updated",
         [&] {
             // With four sessions, index 3 is "Fourth".
             RecordingSession renamed = library.sessions()[3];
             renamed.title = "Fourth, renamed";
             library.updateSession(renamed);
         }},
        {"a recording inserted, then saved with a completion",
         [&] {
             // The new recording starts later than every stored session, so it goes in front. The
             // save that follows is the one that must write it.
             library.insertSessionUnsaved(recording);
             EXPECT_TRUE(library.saveSessionListThen([](const std::optional<FileStoreFailure>&) {}));
         }},
        {"the recording's clock, then its stop",
         [&] {
             // Two ticks of the recording's clock; only the last value, 3.75, must remain.
             library.setSessionDurationUnsaved(recording.id, 3.5);
             library.setSessionDurationUnsaved(recording.id, 3.75);
             // The inserted recording stands in front of the list.
             RecordingSession stopped = library.sessions().front();
             EXPECT_EQ(stopped.duration, 3.75);
             stopped.state = ProcessingState::recorded;
             library.updateSession(stopped);
         }},
        {"a session deleted", [&] { library.deleteSession(stored[1].id); }},
        {"a duration after the deletion",
         [&] {
             library.setSessionDurationUnsaved(stored[3].id, 7);
             library.saveSessionList();
         }},
        {"the whole list set",
         [&] {
             // Every session changes, so a save that wrote the list as it stood before setSessions
             // would show.
             std::vector<RecordingSession> sessions = library.sessions();
             for (auto& session : sessions) {
                 session.statusMessage = "Set again";
             }
             library.setSessions(sessions);
             library.saveSessionList();
         }},
        {"a session updated after that",
         [&] {
             // The list is now New recording, First, Third, Fourth, so index 1 is "First".
             RecordingSession retitled = library.sessions()[1];
             retitled.title = "First, retitled";
             library.updateSession(retitled);
         }},
    };
    auto store = test::openStore(fixture.root);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.changeThenSave();
        fixture.flushSessionSaves();
        // After each step's saves are flushed, the list on disk must equal the list in memory.
        EXPECT_EQ(store->loadSessions().value_or(std::vector<RecordingSession>{}), library.sessions());
    }
    // Four stored, one inserted, one deleted.
    EXPECT_EQ(library.sessions().size(), 4u);
    // No save along the way failed badly enough to raise a banner.
    EXPECT_TRUE(fixture.banners.empty());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
