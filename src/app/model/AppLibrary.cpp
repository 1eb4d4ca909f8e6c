#include "app/model/AppLibrary.h"

#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/model/LibraryIndexRescue.h"
#include "app/model/LibrarySearchText.h"
#include "core/text/TextCatalog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace vz {

AppLibrary::AppLibrary(AppModel& model, std::shared_ptr<FileStore> store, SessionListWriter& writer,
                       const AppModelDependencies& dependencies)
    : m_model(model), m_fileStore(std::move(store)), m_writer(writer) {
    m_folderOpener = dependencies.folderOpener ? dependencies.folderOpener : [this](const QUrl& url) {
        // Without a file manager the click would do nothing visible: say where the folder is.
        if (!QDesktopServices::openUrl(url)) {
            m_model.setBannerMessage(storageFolderUnopenedMessage(url.toLocalFile(), m_model.appLanguage()));
        }
    };
    m_memoLoader = dependencies.memoLoader ? dependencies.memoLoader : [](FileStore& store, const Uuid& id) {
        return store.loadMemo(id);
    };
}

AppLibrary::~AppLibrary() {
    cancelMemoWarmUp();
}

void AppLibrary::cancelMemoWarmUp() {
    if (m_memoWarmUp) {
        m_memoWarmUp->request_stop();
        m_memoWarmUp.reset();
    }
}

std::optional<QString> AppLibrary::loadLibrary() {
    auto loaded = m_fileStore->loadSessions();
    if (loaded) {
        replaceSessions(std::move(*loaded));
        return std::nullopt;
    }
    // The list exists but cannot be read. Keep it as it is under another name, so the next save
    // cannot replace the only copy; when that fails, saving the list stays off for this run.
    setSessions({});
    const std::filesystem::path index = m_fileStore->rootDirectory() / "sessions-v1.json";
    auto kept = LibraryIndexRescue::setAside(index, m_model.now());
    if (kept) {
        const std::string file = kept->string();
        return AppLocalization::fromUtf8(
            TextCatalog::phrase(AppPhrase::libraryIndexSetAside, m_model.appLanguage(), {{"file", file}}));
    }
    m_sessionListSaveBlocked = true;
    const std::string reason = AppModel::userFacingError(kept.error(), m_model.appLanguage()).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::libraryIndexNotSetAside, m_model.appLanguage(), {{"error", reason}}));
}

void AppLibrary::saveSessionList() {
    if (m_sessionListSaveBlocked) {
        return;
    }
    m_writer.save(m_sessions, bannerOnFailure(&AppModel::storageFailedMessage));
}

SessionListWriter::FailureHandler AppLibrary::bannerOnFailure(QString (*message)(const AppError&,
                                                                                 AppLanguage)) {
    return [guard = QPointer<AppLibrary>(this), message](const FileStoreFailure& failure) {
        postToMainThread(guard, [message, error = AppError(failure)](AppLibrary& library) {
            library.m_model.setBannerMessage(message(error, library.m_model.appLanguage()));
        });
    };
}

bool AppLibrary::saveSessionListThen(SessionListWriter::Completion completion) {
    if (m_sessionListSaveBlocked) {
        return false;
    }
    m_writer.save(m_sessions, {}, std::move(completion));
    return true;
}

void AppLibrary::insertSessionUnsaved(const RecordingSession& session) {
    m_sessions.insert(m_sessions.begin(), session);
    emit sessionsChanged();
    rebuildLibrarySearchIndex();
}

void AppLibrary::setSessionDurationUnsaved(const Uuid& sessionId, double seconds) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found != m_sessions.end()) {
        found->duration = seconds;
    }
}

void AppLibrary::reviseSessionsThenSave(const std::function<bool(RecordingSession&)>& revise) {
    bool changed = false;
    for (auto& session : m_sessions) {
        changed = revise(session) || changed;
    }
    if (changed) {
        saveSessionList();
    }
}

void AppLibrary::cacheGeneratedMemo(const Uuid& sessionId, const MemoArtifact& memo) {
    m_memoCache.insert_or_assign(sessionId, memo);
}

void AppLibrary::updateSession(const RecordingSession& session) {
    if (m_deletedSessionIDs.contains(session.id)) {
        return;
    }
    // Changed in place: copying a long list on every stage of a recording's road shows.
    const auto existing = std::find_if(m_sessions.begin(), m_sessions.end(),
                                       [&](const RecordingSession& s) { return s.id == session.id; });
    if (existing == m_sessions.end()) {
        m_sessions.insert(m_sessions.begin(), session);
        emit sessionsChanged();
        rebuildLibrarySearchIndex();
    } else {
        if (!(*existing == session)) {
            *existing = session;
            emit sessionsChanged();
        }
        // Its memo may have changed too; only this session's entry is worked out again.
        if (!refreshLibrarySearchEntry(static_cast<std::size_t>(existing - m_sessions.begin()))) {
            rebuildLibrarySearchIndex();
        }
    }
    saveSessionList();
}

// ---- Library ----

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
            std::string trimmed = LibrarySearchText::trimmed(tag);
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
    entry.foldedText = LibrarySearchText::folded(entry.searchableText);
    entry.foldedTags.clear();
    for (const auto& tag : entry.tags) {
        entry.foldedTags.push_back(LibrarySearchText::folded(tag));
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

bool containsText(std::u16string_view text, std::u16string_view needle) {
    return findText(text, needle, 0) != std::u16string_view::npos;
}

} // namespace

LibrarySearchEntry AppLibrary::librarySearchEntry(const RecordingSession& session, const MemoArtifact* memo,
                                                  AppLanguage language) {
    StateTitles titles(language);
    LibrarySearchEntry entry;
    writeSearchTexts(session, memo, titles, entry.searchableText, entry.tags);
    fold(entry);
    return entry;
}

void AppLibrary::rebuildLibrarySearchIndex() {
    // Rebuilt whole each time, but cheaply: the sessions are visited in id order, so the old
    // entries, the memo cache and the new map are walked side by side instead of searched; the
    // old entries' map nodes move into the new map, and only an entry whose texts changed is
    // folded again.
    std::vector<std::pair<Uuid, std::size_t>> order;
    order.reserve(m_sessions.size());
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        order.emplace_back(m_sessions[i].id, i);
    }
    // A later session with the same id replaces the earlier entry: among equal ids, the last wins.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return UuidOrder()(a.first, b.first); });
    std::map<Uuid, LibrarySearchEntry, UuidOrder> previous = std::move(m_librarySearchIndex.entries);
    LibrarySearchIndex index;
    // Views into the new entries, whose map nodes stay put.
    std::unordered_set<std::string_view> tags;
    StateTitles titles(m_model.appLanguage());
    std::string text;
    std::vector<std::string> entryTags;
    // Filled in place: nothing reads it before the rebuild ends, and its storage is reused.
    std::vector<std::pair<Uuid, const LibrarySearchEntry*>>& entryAt = m_librarySearchEntryAt;
    entryAt.assign(m_sessions.size(), {Uuid(), nullptr});
    auto old = previous.begin();
    auto memo = m_memoCache.begin();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Uuid& id = order[k].first;
        if (k + 1 < order.size() && order[k + 1].first == id) {
            continue;
        }
        const RecordingSession& session = m_sessions[order[k].second];
        while (memo != m_memoCache.end() && UuidOrder()(memo->first, id)) {
            ++memo;
        }
        const bool hasMemo = memo != m_memoCache.end() && memo->first == id;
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
    const std::vector<std::string>& previousTags = m_librarySearchIndex.tags;
    const bool sameTags = previousTags.size() == tags.size() &&
                          std::all_of(previousTags.begin(), previousTags.end(),
                                      [&](const std::string& tag) { return tags.contains(tag); });
    if (sameTags) {
        index.tags = previousTags;
    } else {
        index.tags.assign(tags.begin(), tags.end());
        // A fixed order first, so tags that collate as equal always end up the same way round.
        std::sort(index.tags.begin(), index.tags.end());
        LibrarySearchText::sortTags(index.tags, m_model.appLanguage());
    }
    // Moving the map keeps its nodes, so the entries' addresses stay valid.
    m_librarySearchIndex = std::move(index);
    m_foldedTexts.reset();
    emit librarySearchIndexChanged();
    if (!sameTags) {
        emit libraryTagsChanged();
    }
}

bool AppLibrary::refreshLibrarySearchEntry(std::size_t place) {
    // Only a session the last rebuild indexed at this place, and whose tags stay the same (the
    // library's tag list depends on them), is updated alone.
    if (place >= m_sessions.size() || m_librarySearchEntryAt.size() != m_sessions.size() ||
        m_librarySearchEntryAt[place].second == nullptr ||
        !(m_librarySearchEntryAt[place].first == m_sessions[place].id)) {
        return false;
    }
    const RecordingSession& session = m_sessions[place];
    const auto found = m_librarySearchIndex.entries.find(session.id);
    if (found == m_librarySearchIndex.entries.end() ||
        &found->second != m_librarySearchEntryAt[place].second) {
        return false;
    }
    const auto memo = m_memoCache.find(session.id);
    StateTitles titles(m_model.appLanguage());
    std::string text;
    std::vector<std::string> tags;
    writeSearchTexts(session, memo == m_memoCache.end() ? nullptr : &memo->second, titles, text, tags);
    LibrarySearchEntry& entry = found->second;
    if (tags != entry.tags) {
        return false;
    }
    // Nothing searchable changed: the library list need not filter again.
    if (text == entry.searchableText) {
        return true;
    }
    entry.searchableText = std::move(text);
    fold(entry);
    m_foldedTexts.reset();
    emit librarySearchIndexChanged();
    return true;
}

// One keystroke tests the same query and filter against every session: trim and fold each once.
const std::u16string& AppLibrary::foldedQuery(const QString& query) const {
    if (!m_lastFoldedQuery || m_lastFoldedQuery->first != query) {
        m_lastFoldedQuery.emplace(query, LibrarySearchText::folded(LibrarySearchText::trimmed(query)));
    }
    return m_lastFoldedQuery->second;
}

const std::u16string& AppLibrary::foldedFilter(const QString& filter) const {
    if (!m_lastFoldedFilter || m_lastFoldedFilter->first != filter) {
        m_lastFoldedFilter.emplace(filter, LibrarySearchText::folded(filter));
    }
    return m_lastFoldedFilter->second;
}

bool AppLibrary::placeMatchesQuery(std::size_t place, const std::u16string& folded) const {
    // The folded texts of every place end to end in UTF-8, each closed by a NUL that no query
    // holds: one byte search over them all answers a keystroke for the whole list, over half the
    // bytes the texts take as UTF-16.
    if (!m_foldedTexts) {
        FoldedTexts all;
        all.start.reserve(m_librarySearchEntryAt.size() + 1);
        for (const auto& [id, entry] : m_librarySearchEntryAt) {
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
    if (folded.find(u'\0') != std::u16string::npos || place + 1 >= all.start.size()) {
        const LibrarySearchEntry* entry = m_librarySearchEntryAt[place].second;
        return entry != nullptr && containsText(entry->foldedText, folded);
    }
    if (!all.matchesFor || *all.matchesFor != folded) {
        all.matches.assign(all.start.size() - 1, false);
        std::string needle;
        appendSearchBytes(needle, folded);
        const char* text = all.text.data();
        const std::size_t size = all.text.size();
        std::size_t hitPlace = 0;
        std::size_t from = 0;
        while (!needle.empty() && from + needle.size() <= size) {
            const void* hit = ::memmem(text + from, size - from, needle.data(), needle.size());
            if (hit == nullptr) {
                break;
            }
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
            // Hits come in order, so the place that holds this one is found by walking on from
            // the last: the walk covers the list once per keystroke. The rest of that place need
            // not be searched.
            while (all.start[hitPlace + 1] <= at) {
                ++hitPlace;
            }
            all.matches[hitPlace] = true;
            from = all.start[hitPlace + 1];
        }
        all.matchesFor = folded;
    }
    return all.matches[place];
}

bool AppLibrary::sessionMatchesLibraryQuery(const RecordingSession& session, const QString& query,
                                            const std::optional<QString>& selectedFilter) const {
    const std::u16string& folded = foldedQuery(query);
    // Nothing to search for: every session passes, indexed or not (the list's first build).
    if (folded.empty() && !selectedFilter) {
        return true;
    }
    const LibrarySearchEntry* indexed = nullptr;
    std::optional<std::size_t> indexedPlace;
    // A session of the model's own list is looked up by its place, checked against its id (the
    // list may have changed since the last rebuild); any other by its id.
    const std::less<const RecordingSession*> before;
    if (!m_sessions.empty() && !before(&session, m_sessions.data()) &&
        before(&session, m_sessions.data() + m_sessions.size())) {
        const auto place = static_cast<std::size_t>(&session - m_sessions.data());
        if (place < m_librarySearchEntryAt.size() && m_librarySearchEntryAt[place].first == session.id) {
            indexed = m_librarySearchEntryAt[place].second;
            indexedPlace = place;
        }
    }
    if (indexed == nullptr) {
        const auto found = m_librarySearchIndex.entries.find(session.id);
        if (found != m_librarySearchIndex.entries.end()) {
            indexed = &found->second;
        }
    }
    std::optional<LibrarySearchEntry> unindexed;
    if (indexed == nullptr) {
        unindexed = librarySearchEntry(session, nullptr, m_model.appLanguage());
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

std::optional<RecordingSession> AppLibrary::selectedSession() const {
    if (!m_selectedSessionID) {
        return std::nullopt;
    }
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == *m_selectedSessionID; });
    if (found == m_sessions.end()) {
        return std::nullopt;
    }
    return *found;
}

void AppLibrary::select(const std::optional<Uuid>& sessionId) {
    if (m_model.playbackSessionID() && m_model.playbackSessionID() != sessionId) {
        m_model.stopPlayback();
    }
    if (m_selectedSessionID != sessionId) {
        // Never another session's transcript, memo or waveform under this one while its own are
        // read.
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        m_model.clearSelectedWaveform();
    }
    setSelectedSessionID(sessionId);
    refreshSelectedSidecars();
}

bool AppLibrary::canDeleteSession(const RecordingSession& session) const {
    if (session.state == ProcessingState::recording) {
        return false;
    }
    return !(m_model.isStoppingRecording() && m_selectedSessionID == session.id);
}

void AppLibrary::deleteSession(const Uuid& sessionId) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found == m_sessions.end() || !canDeleteSession(*found)) {
        return;
    }
    const bool wasSelected = m_selectedSessionID == sessionId;
    m_deletedSessionIDs.insert(sessionId);
    m_memoCache.erase(sessionId);
    if (m_model.playbackSessionID() == sessionId) {
        m_model.stopPlayback();
    }
    m_model.recording().chunks().forget(sessionId);
    if (wasSelected) {
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        m_model.clearSelectedWaveform();
    }
    std::vector<RecordingSession> remaining = m_sessions;
    std::erase_if(remaining, [&](const RecordingSession& s) { return s.id == sessionId; });
    replaceSessions(std::move(remaining));
    rebuildLibrarySearchIndex();
    if (wasSelected) {
        // Assigned directly: playback of another session goes on.
        setSelectedSessionID(m_sessions.empty() ? std::nullopt : std::optional<Uuid>(m_sessions.front().id));
        refreshSelectedSidecars();
    }
    // The folder removal and the save after it queue behind every earlier save.
    std::optional<std::vector<RecordingSession>> list;
    if (!m_sessionListSaveBlocked) {
        list = m_sessions;
    }
    m_writer.removeSessionThenSave(sessionId, std::move(list),
                                   bannerOnFailure(&AppLibrary::recordingDeletionFailedMessage));
}

QString AppLibrary::recordingDeletionFailedMessage(const AppError& error, AppLanguage language) {
    const std::string sentence = AppModel::userFacingError(error, language).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::recordingDeletionFailed, language, {{"error", sentence}}));
}

void AppLibrary::loadLibraryMemoMetadata() {
    for (const auto& session : m_sessions) {
        if (m_memoCache.contains(session.id)) {
            continue;
        }
        // A missing or unreadable memo only means the session is searched without it.
        auto memo = m_memoLoader(*m_fileStore, session.id);
        if (memo && *memo) {
            m_memoCache.insert_or_assign(session.id, std::move(**memo));
        }
    }
}

void AppLibrary::warmLibraryMemoMetadata() {
    cancelMemoWarmUp();
    if (m_sessions.empty()) {
        return;
    }
    std::vector<Uuid> ids;
    ids.reserve(m_sessions.size());
    for (const auto& session : m_sessions) {
        ids.push_back(session.id);
    }
    m_memoWarmUp = m_workers.start([ids = std::move(ids), store = m_fileStore, loader = m_memoLoader](
                                       std::stop_token stop) -> WorkerThreads<AppLibrary>::Step {
        MemoCache memos;
        for (const auto& id : ids) {
            if (stop.stop_requested()) {
                return {};
            }
            auto memo = loader(*store, id);
            if (memo && *memo) {
                memos.insert_or_assign(id, std::move(**memo));
            }
        }
        return [memos = std::move(memos)](AppLibrary& library) { library.applyWarmedMemos(memos); };
    });
}

void AppLibrary::applyWarmedMemos(const std::map<Uuid, MemoArtifact, UuidOrder>& memos) {
    m_memoWarmUp.reset();
    for (const auto& [id, memo] : memos) {
        if (!m_deletedSessionIDs.contains(id)) {
            // A memo cached meanwhile (just generated, or read for the selection) is at least as new.
            m_memoCache.try_emplace(id, memo);
        }
    }
    rebuildLibrarySearchIndex();
}

void AppLibrary::refreshSelectedSidecars() {
    ++m_stamp.selection;
    if (!m_selectedSessionID) {
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        m_model.setSelectedAudioWaveform({});
        return;
    }
    const Uuid id = *m_selectedSessionID;
    const SelectionStamp stamp = m_stamp;
    ++m_pendingSelectionLoads;
    // Read behind every save asked for so far, so a file just written is the one read.
    m_writer.runInOrder([store = m_fileStore, guard = QPointer<AppLibrary>(this), id, stamp] {
        SelectionFiles files{store->loadTranscript(id), store->loadMemo(id)};
        postToMainThread(guard, [id, stamp, files = std::move(files)](AppLibrary& library) {
            library.applySelectionFiles(id, stamp, files);
        });
    });
}

void AppLibrary::applySelectionFiles(const Uuid& sessionId, SelectionStamp stamp,
                                     const SelectionFiles& files) {
    --m_pendingSelectionLoads;
    // A later read, another selection or a transcript or memo shown since has the last word.
    if (stamp.selection == m_stamp.selection && m_selectedSessionID == sessionId) {
        if (stamp.transcript == m_stamp.transcript) {
            setCurrentTranscript(files.transcript ? *files.transcript : std::nullopt);
        }
        if (stamp.memo == m_stamp.memo) {
            std::optional<MemoArtifact> memo = files.memo ? *files.memo : std::nullopt;
            if (memo) {
                m_memoCache.insert_or_assign(sessionId, *memo);
            }
            setCurrentMemo(memo);
        }
        // Only this session's memo may have changed: its entry alone is worked out again.
        const auto place = std::find_if(m_sessions.begin(), m_sessions.end(),
                                        [&](const RecordingSession& s) { return s.id == sessionId; });
        if (place == m_sessions.end() ||
            !refreshLibrarySearchEntry(static_cast<std::size_t>(place - m_sessions.begin()))) {
            rebuildLibrarySearchIndex();
        }
        m_model.refreshSelectedWaveform();
    }
    emit selectionLoaded();
}

QString AppLibrary::storageFolderUnopenedMessage(const QString& folder, AppLanguage language) {
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::storageFolderUnopened, language, {{"folder", folder.toStdString()}}));
}

void AppLibrary::revealLocalStorage() {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(m_fileStore->rootDirectory().string()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_folderOpener(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{folder.toString()} << QString();
    // Asynchronous, so a slow file manager never holds up the window.
    constexpr int kTimeoutMs = 5000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, folder, opener = m_folderOpener] {
        if (watcher->isError()) {
            opener(folder);
        }
        watcher->deleteLater();
    });
}

void AppLibrary::setSessions(const std::vector<RecordingSession>& value) {
    assign(m_sessions, value, &AppLibrary::sessionsChanged);
}

void AppLibrary::replaceSessions(std::vector<RecordingSession>&& value) {
    // As setSessions, without copying a long list once more.
    const bool changed = m_sessions != value;
    m_sessions = std::move(value);
    // Room for the sessions recorded in this run: a new recording goes in front, and growing a
    // long list then would move every session on the main thread while the capture starts.
    m_sessions.reserve(m_sessions.size() + m_sessions.size() / 8 + 16);
    if (changed) {
        emit sessionsChanged();
    }
}

void AppLibrary::setSelectedSessionID(const std::optional<Uuid>& value) {
    assign(m_selectedSessionID, value, &AppLibrary::selectedSessionIDChanged);
}

void AppLibrary::setCurrentTranscript(const std::optional<TranscriptDocument>& value) {
    ++m_stamp.transcript;
    assign(m_currentTranscript, value, &AppLibrary::currentTranscriptChanged);
}

void AppLibrary::setCurrentMemo(const std::optional<MemoArtifact>& value) {
    ++m_stamp.memo;
    assign(m_currentMemo, value, &AppLibrary::currentMemoChanged);
}

} // namespace vz
