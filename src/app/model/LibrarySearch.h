#pragma once

#include "app/model/LibrarySearchEntry.h"
#include "app/model/LibrarySearchIndex.h"
#include "app/model/UuidOrder.h"
#include "core/base/Uuid.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vz {

// The library's search: one entry of texts and tags per session, folded once when they change,
// and the test of a session against the search text and tag filter. A keystroke over a long list
// answers from every place's folded text laid end to end. Not thread-safe; the library uses it on
// the main thread.
class LibrarySearch {
public:
    using MemoCache = std::map<Uuid, MemoArtifact, UuidOrder>;

    explicit LibrarySearch(AppLanguage language);

    const LibrarySearchIndex& index() const { return m_index; }

    // Works out every session's entry again, keeping those whose texts did not change; true when
    // the set of tags changed.
    bool rebuild(const std::vector<RecordingSession>& sessions, const MemoCache& memos);

    enum class EntryRefresh { unchanged, changed, rebuildNeeded };
    // Works out the entry of the session at `place` again, when the last rebuild indexed it there
    // and its tags stay the same; otherwise the whole index must be rebuilt.
    EntryRefresh refreshEntry(const std::vector<RecordingSession>& sessions, std::size_t place,
                              const MemoCache& memos);

    // Adds the entry of the session just inserted at `place`, when every other session is still
    // indexed where the last rebuild put it, shifted by the insertion, and the new session brings
    // no tag the library lacks; otherwise the whole index must be rebuilt. Unchanged is never
    // the answer.
    EntryRefresh insertEntry(const std::vector<RecordingSession>& sessions, std::size_t place,
                             const MemoCache& memos);

    // The list changed in a way the index was not told of: until the next rebuild, a session of the
    // list is looked up by its place only once its id is checked there.
    void listChanged() { m_inStep = false; }

    // Whether `session` passes the search text and the tag filter (none: every tag). A session of
    // `sessions` (the list last indexed) is found by its place; any other by its id, or its texts
    // are worked out when it has no entry.
    bool matches(const std::vector<RecordingSession>& sessions, const RecordingSession& session,
                 const QString& query, const std::optional<QString>& selectedFilter) const;

    static LibrarySearchEntry entry(const RecordingSession& session, const MemoArtifact* memo,
                                    AppLanguage language);

private:
    // Whether the folded query stands in the text indexed at `place` by the last rebuild.
    bool placeMatchesQuery(std::size_t place, const std::u16string& folded) const;
    const std::u16string& foldedQuery(const QString& query) const;
    const std::u16string& foldedFilter(const QString& filter) const;

    const AppLanguage m_language;
    LibrarySearchIndex m_index;
    // The index entry of each place in the list as of the last rebuild, with the id it was made
    // for: a keystroke's pass over the list finds entries by place instead of searching the
    // index's tree 10,000 times.
    std::vector<std::pair<Uuid, const LibrarySearchEntry*>> m_entryAt;
    // Whether m_entryAt names the list's sessions place by place as the list stands: then a
    // keystroke need not read every session to check its id, which costs more than the search.
    bool m_inStep = false;
    mutable std::optional<std::pair<QString, std::u16string>> m_lastFoldedQuery;
    // Counted up each time the last folded query changes.
    mutable std::uint64_t m_queryGeneration = 0;
    // Every place's folded text end to end (UTF-8), made on the first keystroke after the index
    // changed, with the places the last query was found in.
    struct FoldedTexts {
        std::string text;
        std::vector<std::size_t> start;
        // The query generation `matches` answers, none (0) yet; and whether that query holds a NUL.
        std::uint64_t matchesFor = 0;
        bool queryHoldsNul = false;
        std::vector<bool> matches;
    };
    mutable std::optional<FoldedTexts> m_foldedTexts;
    mutable std::optional<std::pair<QString, std::u16string>> m_lastFoldedFilter;
};

} // namespace vz
