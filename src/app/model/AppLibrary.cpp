/*
 * Keeps the library's session list, the selection with its shown transcript and memo, a memo cache
 * and the search index on the main thread. Each change to m_sessions is reported to m_saved
 * (inserted, changed, erased or forgetAll), and every save hands the writer what m_saved.take
 * builds from the list. The selection's files are read through m_writer.runInOrder behind queued
 * saves and come back through postToMainThread to applySelectionFiles, where SelectionStamp
 * counters decide whether the answer still applies. Ids deleted during the run stay in
 * m_deletedSessionIDs, so later updates or warmed memos for them are dropped. The search index is
 * changed one entry at a time when LibrarySearch allows it, and rebuilt whole otherwise.
 */
#include "app/model/AppLibrary.h"

#include "app/base/AppLog.h"
#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/LibraryIndexRescue.h"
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

AppLibrary::AppLibrary(std::unique_ptr<Host> host, AppLanguage language, std::function<DateTime()> clock,
                       std::shared_ptr<FileStore> store, SessionListWriter& writer,
                       const LibraryDependencies& dependencies)
    : m_host(std::move(host)), m_language(language), m_clock(std::move(clock)), m_fileStore(std::move(store)),
      m_writer(writer), m_search(language) {
    // A folder opener from the dependencies replaces the default one, which hands the folder to
    // QDesktopServices.
    m_folderOpener = dependencies.folderOpener ? dependencies.folderOpener : [this](const QUrl& url) {
        // Without a file manager the click would do nothing visible: say where the folder is.
        if (!QDesktopServices::openUrl(url)) {
            m_host->showBanner(storageFolderUnopenedMessage(url.toLocalFile(), m_language));
        }
    };
    // This loader is also copied into the warm-up worker, so it is called off the main thread as
    // well.
    m_memoLoader = dependencies.memoLoader ? dependencies.memoLoader : [](FileStore& store, const Uuid& id) {
        return store.loadMemo(id);
    };
}

AppLibrary::~AppLibrary() {
    // Only asks a running warm-up to stop; the worker checks its token before each id, so it
    // leaves at the next session rather than reading the rest.
    cancelMemoWarmUp();
}

void AppLibrary::cancelMemoWarmUp() {
    if (m_memoWarmUp) {
        // The worker holds its own stop_token, which still sees the request after the source is
        // dropped here; isWarmingMemos then depends on m_workers alone until the thread ends.
        m_memoWarmUp->request_stop();
        m_memoWarmUp.reset();
    }
}

// Returns nothing on success, or the banner's text when the stored list could not be read.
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
    // The library's clock is passed on, so a test's injected clock reaches the rescue too.
    auto kept = LibraryIndexRescue::setAside(index, m_clock());
    if (kept) {
        const std::string file = kept->string();
        return AppLocalization::fromUtf8(
            TextCatalog::phrase(AppPhrase::libraryIndexSetAside, m_language, {{"file", file}}));
    }
    // Checked by saveSessionList, saveSessionListThen and deleteSession, so no whole-list save is
    // queued for the rest of the run.
    m_sessionListSaveBlocked = true;
    const std::string reason = AppLocalization::localizedError(kept.error(), m_language).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::libraryIndexNotSetAside, m_language, {{"error", reason}}));
}

void AppLibrary::saveSessionList() {
    if (m_sessionListSaveBlocked) {
        return;
    }
    m_writer.save(m_saved.take(m_sessions), bannerOnFailure(&AppLocalization::storageFailed));
}

// The handler runs on the writer thread and only turns the failure into an AppError there; the
// message is built on the main thread in the library's language.
SessionListWriter::FailureHandler AppLibrary::bannerOnFailure(QString (*message)(const AppError&,
                                                                                 AppLanguage)) {
    return [guard = QPointer<AppLibrary>(this), message](const FileStoreFailure& failure) {
        postToMainThread(guard, [message, error = AppError(failure)](AppLibrary& library) {
            library.m_host->showBanner(message(error, library.m_language));
        });
    };
}

// No failure handler is passed: `completion` is the only report of how the write ended.
bool AppLibrary::saveSessionListThen(SessionListWriter::Completion completion) {
    if (m_sessionListSaveBlocked) {
        return false;
    }
    m_writer.save(m_saved.take(m_sessions), {}, std::move(completion));
    return true;
}

void AppLibrary::runInStoreOrder(std::function<void()> work, SessionListWriter::Failed failed) {
    m_writer.runInOrder(std::move(work), std::move(failed));
}

// Unlike updateSession, the deleted-id check is skipped and nothing is saved; a later save carries
// the new session.
void AppLibrary::insertSessionUnsaved(const RecordingSession& session) {
    m_sessions.insert(m_sessions.begin(), session);
    m_saved.inserted(0);
    emit sessionsChanged();
    indexInsertedSession(0);
}

void AppLibrary::indexInsertedSession(std::size_t place) {
    // Any result other than changed, including unchanged, falls through to a full rebuild.
    if (m_search.insertEntry(m_sessions, place, m_memoCache) == LibrarySearch::EntryRefresh::changed) {
        emit librarySearchIndexChanged();
    } else {
        rebuildLibrarySearchIndex();
    }
}

// Only the first session with the id is changed; an equal duration leaves the snapshot untouched.
// No signal is emitted and nothing is saved.
void AppLibrary::setSessionDurationUnsaved(const Uuid& sessionId, double seconds) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found != m_sessions.end() && found->duration != seconds) {
        found->duration = seconds;
        m_saved.changed(static_cast<std::size_t>(found - m_sessions.begin()));
    }
}

void AppLibrary::reviseSessionsThenSave(const std::function<bool(RecordingSession&)>& revise) {
    bool changed = false;
    for (auto& session : m_sessions) {
        // `revise` is called first, so every session is revised even after one has already
        // reported a change.
        changed = revise(session) || changed;
    }
    // Read once at start: the next save copies the whole list, as the first save does anyway.
    m_saved.forgetAll();
    // The index is only told the list changed here; it is not rebuilt.
    m_search.listChanged();
    if (changed) {
        saveSessionList();
    }
}

void AppLibrary::cacheGeneratedMemo(const Uuid& sessionId, const MemoArtifact& memo) {
    // Replaces any memo cached for the id; the search index is not refreshed by this call.
    m_memoCache.insert_or_assign(sessionId, memo);
}

void AppLibrary::updateSession(const RecordingSession& session) {
    // A late update from a deleted session's processing must not bring it back into the list.
    if (m_deletedSessionIDs.contains(session.id)) {
        return;
    }
    // Changed in place: copying a long list on every stage of a recording's road shows.
    const auto existing = std::find_if(m_sessions.begin(), m_sessions.end(),
                                       [&](const RecordingSession& s) { return s.id == session.id; });
    if (existing == m_sessions.end()) {
        m_sessions.insert(m_sessions.begin(), session);
        m_saved.inserted(0);
        emit sessionsChanged();
        indexInsertedSession(0);
    } else {
        if (!(*existing == session)) {
            *existing = session;
            m_saved.changed(static_cast<std::size_t>(existing - m_sessions.begin()));
            emit sessionsChanged();
        }
        // Its memo may have changed too; only this session's entry is worked out again.
        if (!refreshLibrarySearchEntry(static_cast<std::size_t>(existing - m_sessions.begin()))) {
            rebuildLibrarySearchIndex();
        }
    }
    // Saved even when nothing differed, since the list may still hold unsaved changes from earlier
    // calls.
    saveSessionList();
}

// ---- Search ----

LibrarySearchEntry AppLibrary::librarySearchEntry(const RecordingSession& session, const MemoArtifact* memo,
                                                  AppLanguage language) {
    return LibrarySearch::entry(session, memo, language);
}

void AppLibrary::rebuildLibrarySearchIndex() {
    // rebuild reports whether the tag set changed; the index signal is emitted on every rebuild.
    const bool tagsChanged = m_search.rebuild(m_sessions, m_memoCache);
    emit librarySearchIndexChanged();
    if (tagsChanged) {
        emit libraryTagsChanged();
    }
}

// Returns false only when LibrarySearch needs a full rebuild, which the caller then runs.
bool AppLibrary::refreshLibrarySearchEntry(std::size_t place) {
    switch (m_search.refreshEntry(m_sessions, place, m_memoCache)) {
    case LibrarySearch::EntryRefresh::unchanged:
        return true;
    case LibrarySearch::EntryRefresh::changed:
        emit librarySearchIndexChanged();
        return true;
    case LibrarySearch::EntryRefresh::rebuildNeeded:
        break;
    }
    return false;
}

bool AppLibrary::sessionMatchesLibraryQuery(const RecordingSession& session, const QString& query,
                                            const std::optional<QString>& selectedFilter) const {
    return m_search.matches(m_sessions, session, query, selectedFilter);
}

// A copy, or nothing when the selected id is no longer in the list.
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
    // Comparing the two optionals also stops playback when nothing is being selected.
    if (m_host->playbackSessionID() && m_host->playbackSessionID() != sessionId) {
        m_host->stopPlayback();
    }
    // The shown files are cleared only on a change of selection; reselecting the same session
    // keeps them while they are read again below.
    if (m_selectedSessionID != sessionId) {
        // Never another session's transcript, memo or waveform under this one while its own are
        // read.
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        m_host->clearWaveform();
    }
    setSelectedSessionID(sessionId);
    refreshSelectedSidecars();
}

bool AppLibrary::canDeleteSession(const RecordingSession& session) const {
    // A session still recording is never deletable; a stopping capture protects only the selected
    // session.
    if (session.state == ProcessingState::recording) {
        return false;
    }
    return !(m_host->isStoppingRecording() && m_selectedSessionID == session.id);
}

void AppLibrary::deleteSession(const Uuid& sessionId) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found == m_sessions.end() || !canDeleteSession(*found)) {
        return;
    }
    const bool wasSelected = m_selectedSessionID == sessionId;
    // Recorded first, so updateSession and applyWarmedMemos skip this id from now on.
    m_deletedSessionIDs.insert(sessionId);
    m_memoCache.erase(sessionId);
    if (m_host->playbackSessionID() == sessionId) {
        m_host->stopPlayback();
    }
    m_host->forgetChunks(sessionId);
    if (wasSelected) {
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        m_host->clearWaveform();
    }
    // Removed in place: copying a long list on the main thread shows.
    for (auto place = m_sessions.size(); place-- > 0;) {
        if (m_sessions[place].id == sessionId) {
            m_sessions.erase(m_sessions.begin() + static_cast<std::ptrdiff_t>(place));
            m_saved.erased(place);
        }
    }
    emit sessionsChanged();
    rebuildLibrarySearchIndex();
    if (wasSelected) {
        // Assigned directly: playback of another session goes on.
        setSelectedSessionID(m_sessions.empty() ? std::nullopt : std::optional<Uuid>(m_sessions.front().id));
        refreshSelectedSidecars();
    }
    // The folder removal and the save after it queue behind every earlier save.
    std::optional<SessionListWriter::SessionList> list;
    // With saves blocked no list is passed, and only the session's removal is queued.
    if (!m_sessionListSaveBlocked) {
        list = m_saved.take(m_sessions);
    }
    m_writer.removeSessionThenSave(sessionId, std::move(list),
                                   bannerOnFailure(&AppLibrary::recordingDeletionFailedMessage));
}

QString AppLibrary::recordingDeletionFailedMessage(const AppError& error, AppLanguage language) {
    const std::string sentence = AppLocalization::localizedError(error, language).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::recordingDeletionFailed, language, {{"error", sentence}}));
}

// Reads synchronously on the calling thread and skips ids already cached; a memo is kept only when
// the read succeeded and found one.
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
    // The ids are copied so the worker never touches m_sessions; the shared store stays alive
    // while it runs.
    std::vector<Uuid> ids;
    ids.reserve(m_sessions.size());
    for (const auto& session : m_sessions) {
        ids.push_back(session.id);
    }
    m_memoWarmUp = m_workers.start(
        [ids = std::move(ids), store = m_fileStore,
         loader = m_memoLoader](std::stop_token stop) -> WorkerThreads<AppLibrary>::Step {
            MemoCache memos;
            for (const auto& id : ids) {
                if (stop.stop_requested()) {
                    // A stopped run returns an empty step, so nothing is applied.
                    return {};
                }
                auto memo = loader(*store, id);
                if (memo && *memo) {
                    memos.insert_or_assign(id, std::move(**memo));
                }
            }
            // The memos are gathered apart from the cache and handed back in one step.
            return [memos = std::move(memos)](AppLibrary& library) { library.applyWarmedMemos(memos); };
        },
        [](const std::string& cause) -> WorkerThreads<AppLibrary>::Step {
            // Memos not warmed are read when they are needed.
            logFailure(libraryLog(), "reading the memos ahead", cause);
            return [](AppLibrary& library) { library.m_memoWarmUp.reset(); };
        });
}

void AppLibrary::applyWarmedMemos(const std::map<Uuid, MemoArtifact, UuidOrder>& memos) {
    // Ends the warm-up state before the memos are merged.
    m_memoWarmUp.reset();
    for (const auto& [id, memo] : memos) {
        if (!m_deletedSessionIDs.contains(id)) {
            // A memo cached meanwhile (just generated, or read for the selection) is at least as new.
            m_memoCache.try_emplace(id, memo);
        }
    }
    // One rebuild after the merge, not one per memo.
    rebuildLibrarySearchIndex();
}

void AppLibrary::refreshSelectedSidecars() {
    // Counted up even when nothing is selected, so a read still on its way is dropped when it
    // comes back.
    ++m_stamp.selection;
    if (!m_selectedSessionID) {
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        m_host->clearWaveform();
        return;
    }
    const Uuid id = *m_selectedSessionID;
    const SelectionStamp stamp = m_stamp;
    // Each read asked for is counted down once, in applySelectionFiles or in the failure step
    // below.
    ++m_pendingSelectionLoads;
    // Read behind every save asked for so far, so a file just written is the one read.
    const QPointer<AppLibrary> guard(this);
    m_writer.runInOrder(
        [store = m_fileStore, guard, id, stamp] {
            // Both files are read on the writer thread; the results, failed or not, are carried
            // back unchanged.
            SelectionFiles files{store->loadTranscript(id), store->loadMemo(id)};
            postToMainThread(guard, [id, stamp, files = std::move(files)](AppLibrary& library) {
                library.applySelectionFiles(id, stamp, files);
            });
        },
        [guard](const std::string& cause) {
            // What is shown stays as it is; the next selection reads again.
            logFailure(libraryLog(), "reading the selected session's files", cause);
            postToMainThread(guard, [](AppLibrary& library) { --library.m_pendingSelectionLoads; });
        });
}

void AppLibrary::applySelectionFiles(const Uuid& sessionId, SelectionStamp stamp,
                                     const SelectionFiles& files) {
    // Counted down for every answer, stale or not, so isLoadingSelection clears.
    --m_pendingSelectionLoads;
    // A later read, another selection or a transcript or memo shown since has the last word.
    if (stamp.selection == m_stamp.selection && m_selectedSessionID == sessionId) {
        if (stamp.transcript == m_stamp.transcript) {
            // A failed read or a missing file shows no transcript.
            setCurrentTranscript(files.transcript ? *files.transcript : std::nullopt);
        }
        if (stamp.memo == m_stamp.memo) {
            std::optional<MemoArtifact> memo = files.memo ? *files.memo : std::nullopt;
            if (memo) {
                // A memo read for the selection is cached too, so the search entry below can use
                // it.
                m_memoCache.insert_or_assign(sessionId, *memo);
            }
            setCurrentMemo(memo);
        }
        // Only this session's memo may have changed: its entry alone is worked out again.
        const auto place = std::find_if(m_sessions.begin(), m_sessions.end(),
                                        [&](const RecordingSession& s) { return s.id == sessionId; });
        // A session no longer in the list, or one whose entry cannot be refreshed alone, rebuilds
        // the whole index.
        if (place == m_sessions.end() ||
            !refreshLibrarySearchEntry(static_cast<std::size_t>(place - m_sessions.begin()))) {
            rebuildLibrarySearchIndex();
        }
        m_host->refreshWaveform();
    }
    // Emitted for every answer, including stale ones.
    emit selectionLoaded();
}

QString AppLibrary::storageFolderUnopenedMessage(const QString& folder, AppLanguage language) {
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::storageFolderUnopened, language, {{"folder", folder.toStdString()}}));
}

void AppLibrary::revealLocalStorage() {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(m_fileStore->rootDirectory().string()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the folder opener is used at once.
    if (!bus.isConnected()) {
        m_folderOpener(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the list of items to show and a startup id, sent empty.
    call << QStringList{folder.toString()} << QString();
    // Asynchronous, so a slow file manager never holds up the window.
    constexpr int kTimeoutMs = 5000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), this);
    // The opener is copied into the handler; an error reply, including the 5 second timeout, falls
    // back to it.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, folder, opener = m_folderOpener] {
        if (watcher->isError()) {
            opener(folder);
        }
        // The watcher is parented to the library and deleted once its reply is handled.
        watcher->deleteLater();
    });
}

// The snapshot and search are reset even when the new list equals the old; the signal is emitted
// only when it differs.
void AppLibrary::setSessions(const std::vector<RecordingSession>& value) {
    m_saved.forgetAll();
    m_search.listChanged();
    assign(m_sessions, value, &AppLibrary::sessionsChanged);
}

void AppLibrary::replaceSessions(std::vector<RecordingSession>&& value) {
    // As setSessions, without copying a long list once more.
    const bool changed = m_sessions != value;
    m_sessions = std::move(value);
    m_saved.forgetAll();
    m_search.listChanged();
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
    // Counted up even when the value is unchanged, so any read asked for earlier no longer
    // replaces the transcript.
    ++m_stamp.transcript;
    assign(m_currentTranscript, value, &AppLibrary::currentTranscriptChanged);
}

void AppLibrary::setCurrentMemo(const std::optional<MemoArtifact>& value) {
    // As with the transcript, any assignment makes an earlier read's memo stale.
    ++m_stamp.memo;
    assign(m_currentMemo, value, &AppLibrary::currentMemoChanged);
}

} // namespace vz
