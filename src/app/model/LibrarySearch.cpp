#include "app/model/LibrarySearch.h"

#include "app/model/AppLocalization.h"
#include "app/model/LibrarySearchText.h"
#include "core/text/TextFolding.h"
#include "core/text/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace vz {

LibrarySearch::LibrarySearch(AppLanguage language) : m_language(language) {}

namespace {

// The state titles of one language, looked up once per rebuild rather than once per session.
class StateTitles {
public:
    explicit StateTitles(AppLanguage language) : m_language(language) {}
    const std::string& operator()(ProcessingState state) {
        auto found = m_titles.find(state);
        if (found == m_titles.end()) {
            found =
                m_titles
                    .emplace(state, AppLocalization::processingStateTitle(state, m_language).toStdString())
                    .first;
        }
        return found->second;
    }

private:
    AppLanguage m_language;
    std::map<ProcessingState, std::string> m_titles;
};

// The entry's texts without their folded forms, written into `text` and `tags` so a rebuild of a
// long list reuses the same buffers.
void writeSearchTexts(const RecordingSession& session, const MemoArtifact* memo, StateTitles& stateTitles,
                      std::string& text, std::vector<std::string>& tags) {
    tags.clear();
    if (memo) {
        for (const auto& tag : memo->tags) {
            std::string trimmed = UnicodeText::trimmed(tag);
            if (!trimmed.empty()) {
                tags.push_back(std::move(trimmed));
            }
        }
    }
    const auto appendJoined = [&text](const std::vector<std::string>& parts) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                text += ' ';
            }
            text += parts[i];
        }
    };
    text.clear();
    text += session.title;
    text += '\n';
    text += stateTitles(session.state);
    text += '\n';
    if (memo) {
        text += memo->suggestedTitle;
    }
    text += '\n';
    if (memo) {
        text += memo->summary;
    }
    text += '\n';
    appendJoined(tags);
    text += '\n';
    if (memo) {
        appendJoined(memo->topics);
    }
}

void fold(LibrarySearchEntry& entry) {
    entry.foldedText = TextFolding::folded(entry.searchableText);
    entry.foldedTags.clear();
    for (const auto& tag : entry.tags) {
        entry.foldedTags.push_back(TextFolding::folded(tag));
    }
}

// Appends `text` as UTF-8. Byte containment between two texts so written is character
// containment between them: UTF-8 never starts a character inside another. A lone surrogate gets
// the three bytes of its code point, which no well-formed text holds.
void appendSearchBytes(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// Where `needle` first stands in `text` from `from` on, through the C library's byte search, which
// is several times faster than a loop over the characters when one keystroke searches ten
// thousand entries. A hit at an odd byte offset straddles two characters and is passed over.
std::size_t findText(std::u16string_view text, std::u16string_view needle, std::size_t from) {
    if (needle.empty()) {
        return from <= text.size() ? from : std::u16string_view::npos;
    }
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t size = text.size() * sizeof(char16_t);
    const std::size_t needleSize = needle.size() * sizeof(char16_t);
    std::size_t offset = from * sizeof(char16_t);
    while (offset + needleSize <= size) {
        const void* hit = ::memmem(bytes + offset, size - offset, needle.data(), needleSize);
        if (hit == nullptr) {
            return std::u16string_view::npos;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
        if (at % sizeof(char16_t) == 0) {
            return at / sizeof(char16_t);
        }
        offset = at + 1;
    }
    return std::u16string_view::npos;
}

// Where `needle` first stands in `text`, or npos. A keystroke searches every session's text at
// once, megabytes of it: sixteen places are tested together for the needle's first and last byte,
// and only where both stand is the rest compared. That passes over text several times faster than
// the C library's byte search, which works out its tables for each call and is called again after
// every hit.
std::size_t findBytes(std::string_view text, std::string_view needle) {
    const std::size_t size = needle.size();
    if (size == 0) {
        return 0;
    }
    if (size > text.size()) {
        return std::string_view::npos;
    }
    if (size == 1) {
        const void* hit = std::memchr(text.data(), needle[0], text.size());
        return hit == nullptr ? std::string_view::npos
                              : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    }
    using Bytes = unsigned char __attribute__((vector_size(16)));
    constexpr std::size_t kWidth = sizeof(Bytes);
    Bytes first;
    Bytes last;
    for (std::size_t k = 0; k < kWidth; ++k) {
        first[k] = static_cast<unsigned char>(needle.front());
        last[k] = static_cast<unsigned char>(needle.back());
    }
    const char* data = text.data();
    const std::size_t starts = text.size() - size + 1;
    std::size_t at = 0;
    for (; at + kWidth <= starts; at += kWidth) {
        Bytes heads;
        Bytes tails;
        std::memcpy(&heads, data + at, kWidth);
        std::memcpy(&tails, data + at + size - 1, kWidth);
        const auto both = (heads == first) & (tails == last);
        std::uint64_t halves[2];
        std::memcpy(halves, &both, kWidth);
        for (std::size_t half = 0; half < 2; ++half) {
            // Each byte of a half is all ones where both ends stand.
            for (std::uint64_t candidates = halves[half]; candidates != 0;) {
                const auto byte = static_cast<std::size_t>(__builtin_ctzll(candidates)) / 8;
                const std::size_t start = at + half * 8 + byte;
                if (std::memcmp(data + start + 1, needle.data() + 1, size - 2) == 0) {
                    return start;
                }
                candidates &= ~(std::uint64_t{0xFF} << (byte * 8));
            }
        }
    }
    for (; at < starts; ++at) {
        if (data[at] == needle.front() && data[at + size - 1] == needle.back() &&
            std::memcmp(data + at + 1, needle.data() + 1, size - 2) == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

bool containsText(std::u16string_view text, std::u16string_view needle) {
    return findText(text, needle, 0) != std::u16string_view::npos;
}

} // namespace

LibrarySearchEntry LibrarySearch::entry(const RecordingSession& session, const MemoArtifact* memo,
                                        AppLanguage language) {
    StateTitles titles(language);
    LibrarySearchEntry entry;
    writeSearchTexts(session, memo, titles, entry.searchableText, entry.tags);
    fold(entry);
    return entry;
}

bool LibrarySearch::rebuild(const std::vector<RecordingSession>& sessions, const MemoCache& memos) {
    // Rebuilt whole each time, but cheaply: the sessions are visited in id order, so the old
    // entries, the memo cache and the new map are walked side by side instead of searched; the
    // old entries' map nodes move into the new map, and only an entry whose texts changed is
    // folded again.
    std::vector<std::pair<Uuid, std::size_t>> order;
    order.reserve(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        order.emplace_back(sessions[i].id, i);
    }
    // A later session with the same id replaces the earlier entry: among equal ids, the last wins.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return UuidOrder()(a.first, b.first); });
    std::map<Uuid, LibrarySearchEntry, UuidOrder> previous = std::move(m_index.entries);
    LibrarySearchIndex index;
    // Views into the new entries, whose map nodes stay put.
    std::unordered_set<std::string_view> tags;
    StateTitles titles(m_language);
    std::string text;
    std::vector<std::string> entryTags;
    // Filled in place: nothing reads it before the rebuild ends, and its storage is reused.
    std::vector<std::pair<Uuid, const LibrarySearchEntry*>>& entryAt = m_entryAt;
    entryAt.assign(sessions.size(), {Uuid(), nullptr});
    auto old = previous.begin();
    auto memo = memos.begin();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Uuid& id = order[k].first;
        if (k + 1 < order.size() && order[k + 1].first == id) {
            continue;
        }
        const RecordingSession& session = sessions[order[k].second];
        while (memo != memos.end() && UuidOrder()(memo->first, id)) {
            ++memo;
        }
        const bool hasMemo = memo != memos.end() && memo->first == id;
        writeSearchTexts(session, hasMemo ? &memo->second : nullptr, titles, text, entryTags);
        while (old != previous.end() && UuidOrder()(old->first, id)) {
            ++old;
        }
        if (old == previous.end() || !(old->first == id)) {
            LibrarySearchEntry entry{text, entryTags, {}, {}};
            fold(entry);
            const auto stored = index.entries.emplace_hint(index.entries.end(), id, std::move(entry));
            tags.insert(stored->second.tags.begin(), stored->second.tags.end());
            entryAt[order[k].second] = {id, &stored->second};
            continue;
        }
        auto node = previous.extract(old++);
        LibrarySearchEntry& entry = node.mapped();
        if (entry.searchableText != text || entry.tags != entryTags ||
            entry.foldedTags.size() != entryTags.size()) {
            entry.searchableText = text;
            entry.tags = entryTags;
            fold(entry);
        }
        const auto stored = index.entries.insert(index.entries.end(), std::move(node));
        tags.insert(stored->second.tags.begin(), stored->second.tags.end());
        entryAt[order[k].second] = {id, &stored->second};
    }
    // The collated order is kept while the set of tags stays the same.
    const std::vector<std::string>& previousTags = m_index.tags;
    const bool sameTags = previousTags.size() == tags.size() &&
                          std::all_of(previousTags.begin(), previousTags.end(),
                                      [&](const std::string& tag) { return tags.contains(tag); });
    if (sameTags) {
        index.tags = previousTags;
    } else {
        index.tags.assign(tags.begin(), tags.end());
        // A fixed order first, so tags that collate as equal always end up the same way round.
        std::sort(index.tags.begin(), index.tags.end());
        LibrarySearchText::sortTags(index.tags, m_language);
    }
    // Moving the map keeps its nodes, so the entries' addresses stay valid.
    m_index = std::move(index);
    m_inStep = true;
    m_foldedTexts.reset();
    return !sameTags;
}

LibrarySearch::EntryRefresh LibrarySearch::refreshEntry(const std::vector<RecordingSession>& sessions,
                                                        std::size_t place, const MemoCache& memos) {
    // Only a session the last rebuild indexed at this place, and whose tags stay the same (the
    // library's tag list depends on them), is updated alone.
    if (place >= sessions.size() || m_entryAt.size() != sessions.size() ||
        m_entryAt[place].second == nullptr || !(m_entryAt[place].first == sessions[place].id)) {
        return EntryRefresh::rebuildNeeded;
    }
    const RecordingSession& session = sessions[place];
    const auto found = m_index.entries.find(session.id);
    if (found == m_index.entries.end() || &found->second != m_entryAt[place].second) {
        return EntryRefresh::rebuildNeeded;
    }
    const auto memo = memos.find(session.id);
    StateTitles titles(m_language);
    std::string text;
    std::vector<std::string> tags;
    writeSearchTexts(session, memo == memos.end() ? nullptr : &memo->second, titles, text, tags);
    LibrarySearchEntry& entry = found->second;
    if (tags != entry.tags) {
        return EntryRefresh::rebuildNeeded;
    }
    // Nothing searchable changed: the library list need not filter again.
    if (text == entry.searchableText) {
        return EntryRefresh::unchanged;
    }
    entry.searchableText = std::move(text);
    fold(entry);
    m_foldedTexts.reset();
    return EntryRefresh::changed;
}

LibrarySearch::EntryRefresh LibrarySearch::insertEntry(const std::vector<RecordingSession>& sessions,
                                                       std::size_t place, const MemoCache& memos) {
    // A new recording goes in front of a long list: indexing it alone spares the main thread a
    // pass over every session while the capture starts. That gives the index a full rebuild would
    // when the rest of the list is indexed as it stands, which one pass of id comparisons checks.
    if (place >= sessions.size() || m_entryAt.size() + 1 != sessions.size() ||
        m_index.entries.contains(sessions[place].id)) {
        return EntryRefresh::rebuildNeeded;
    }
    for (std::size_t i = 0; i < m_entryAt.size(); ++i) {
        const RecordingSession& indexed = sessions[i < place ? i : i + 1];
        if (m_entryAt[i].second == nullptr || !(m_entryAt[i].first == indexed.id)) {
            return EntryRefresh::rebuildNeeded;
        }
    }
    const RecordingSession& session = sessions[place];
    const auto memo = memos.find(session.id);
    LibrarySearchEntry added = entry(session, memo == memos.end() ? nullptr : &memo->second, m_language);
    const std::vector<std::string>& known = m_index.tags;
    for (const auto& tag : added.tags) {
        if (std::find(known.begin(), known.end(), tag) == known.end()) {
            return EntryRefresh::rebuildNeeded;
        }
    }
    const auto stored = m_index.entries.emplace(session.id, std::move(added)).first;
    m_entryAt.insert(m_entryAt.begin() + static_cast<std::ptrdiff_t>(place), {session.id, &stored->second});
    m_inStep = true;
    m_foldedTexts.reset();
    return EntryRefresh::changed;
}

// One keystroke tests the same query and filter against every session: trim and fold each once.
const std::u16string& LibrarySearch::foldedQuery(const QString& query) const {
    // The same text object is asked about for every session of one keystroke.
    const bool same = m_lastFoldedQuery && (m_lastFoldedQuery->first.constData() == query.constData()
                                                ? m_lastFoldedQuery->first.size() == query.size()
                                                : m_lastFoldedQuery->first == query);
    if (!same) {
        m_lastFoldedQuery.emplace(query, TextFolding::folded(UnicodeText::trimmed(query.toStdString())));
        ++m_queryGeneration;
    }
    return m_lastFoldedQuery->second;
}

const std::u16string& LibrarySearch::foldedFilter(const QString& filter) const {
    if (!m_lastFoldedFilter || m_lastFoldedFilter->first != filter) {
        m_lastFoldedFilter.emplace(filter, TextFolding::folded(filter.toStdU16String()));
    }
    return m_lastFoldedFilter->second;
}

bool LibrarySearch::placeMatchesQuery(std::size_t place, const std::u16string& folded) const {
    // The folded texts of every place end to end in UTF-8, each closed by a NUL that no query
    // holds: one byte search over them all answers a keystroke for the whole list, over half the
    // bytes the texts take as UTF-16.
    if (!m_foldedTexts) {
        FoldedTexts all;
        all.start.reserve(m_entryAt.size() + 1);
        for (const auto& [id, entry] : m_entryAt) {
            all.start.push_back(all.text.size());
            if (entry != nullptr) {
                appendSearchBytes(all.text, entry->foldedText);
            }
            all.text.push_back('\0');
        }
        all.start.push_back(all.text.size());
        m_foldedTexts = std::move(all);
    }
    FoldedTexts& all = *m_foldedTexts;
    // `folded` is the last folded query: worked out once per query, not once per session.
    if (all.matchesFor != m_queryGeneration) {
        all.matchesFor = m_queryGeneration;
        all.queryHoldsNul = folded.find(u'\0') != std::u16string::npos;
        all.matches.assign(all.start.size() - 1, false);
        std::string needle;
        appendSearchBytes(needle, folded);
        const char* text = all.text.data();
        const std::size_t size = all.text.size();
        std::size_t hitPlace = 0;
        std::size_t from = 0;
        while (!all.queryHoldsNul && !needle.empty() && from + needle.size() <= size) {
            const std::size_t found = findBytes(std::string_view(text + from, size - from), needle);
            if (found == std::string_view::npos) {
                break;
            }
            const std::size_t at = from + found;
            // Hits come in order, so the place that holds this one is found by walking on from
            // the last: the walk covers the list once per keystroke. The rest of that place need
            // not be searched.
            while (all.start[hitPlace + 1] <= at) {
                ++hitPlace;
            }
            all.matches[hitPlace] = true;
            from = all.start[hitPlace + 1];
        }
    }
    if (all.queryHoldsNul || place + 1 >= all.start.size()) {
        const LibrarySearchEntry* entry = m_entryAt[place].second;
        return entry != nullptr && containsText(entry->foldedText, folded);
    }
    return all.matches[place];
}

bool LibrarySearch::matches(const std::vector<RecordingSession>& sessions, const RecordingSession& session,
                            const QString& query, const std::optional<QString>& selectedFilter) const {
    const std::u16string& folded = foldedQuery(query);
    // Nothing to search for: every session passes, indexed or not (the list's first build).
    if (folded.empty() && !selectedFilter) {
        return true;
    }
    const LibrarySearchEntry* indexed = nullptr;
    std::optional<std::size_t> indexedPlace;
    // A session of the model's own list is looked up by its place, checked against its id when the
    // list may have changed since the index last followed it; any other by its id.
    const std::less<const RecordingSession*> before;
    if (!sessions.empty() && !before(&session, sessions.data()) &&
        before(&session, sessions.data() + sessions.size())) {
        const auto place = static_cast<std::size_t>(&session - sessions.data());
        const bool inStep = m_inStep && m_entryAt.size() == sessions.size();
        if (place < m_entryAt.size() && (inStep || m_entryAt[place].first == session.id)) {
            indexed = m_entryAt[place].second;
            indexedPlace = place;
        }
    }
    if (indexed == nullptr) {
        const auto found = m_index.entries.find(session.id);
        if (found != m_index.entries.end()) {
            indexed = &found->second;
        }
    }
    std::optional<LibrarySearchEntry> unindexed;
    if (indexed == nullptr) {
        unindexed = entry(session, nullptr, m_language);
    }
    const LibrarySearchEntry& entry = unindexed ? *unindexed : *indexed;

    if (!folded.empty()) {
        const bool found = indexed != nullptr && indexedPlace ? placeMatchesQuery(*indexedPlace, folded)
                                                              : containsText(entry.foldedText, folded);
        if (!found) {
            return false;
        }
    }
    if (!selectedFilter) {
        return true;
    }
    const std::u16string& tag = foldedFilter(*selectedFilter);
    return std::find(entry.foldedTags.begin(), entry.foldedTags.end(), tag) != entry.foldedTags.end();
}

} // namespace vz
