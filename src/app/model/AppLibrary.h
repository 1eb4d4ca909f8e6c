#pragma once

#include "app/model/AppError.h"
#include "app/model/LibraryDependencies.h"
#include "app/model/LibrarySearch.h"
#include "app/model/LibrarySearchIndex.h"
#include "app/model/SessionListSnapshot.h"
#include "app/model/SessionListWriter.h"
#include "app/model/UuidOrder.h"
#include "app/model/WorkerThreads.h"
#include "core/base/IsoDateTime.h"
#include "core/base/Uuid.h"
#include "core/library/FileStore.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vz {

// The library: the list of sessions, the selection with its transcript and memo, the memo cache
// and the search index over them, and deletion. Lives on the main thread, which never reads a
// session's files: the selection's files are read on the list's writer thread, in order with the
// saves, and the start-up memo reads on a worker thread of its own; both come back to the main
// thread.
class AppLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        std::vector<vz::RecordingSession> sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<vz::Uuid> selectedSessionID READ selectedSessionID WRITE setSelectedSessionID
                   NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(std::optional<vz::TranscriptDocument> currentTranscript READ currentTranscript WRITE
                   setCurrentTranscript NOTIFY currentTranscriptChanged)
    Q_PROPERTY(std::optional<vz::MemoArtifact> currentMemo READ currentMemo WRITE setCurrentMemo NOTIFY
                   currentMemoChanged)

public:
    using MemoCache = std::map<Uuid, MemoArtifact, UuidOrder>;

    // What the library asks of the rest of the application: the banner, and the playback and
    // capture a selection or deletion must not leave behind. The model is the host in the program;
    // a test can stand in for it to build the library alone.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void showBanner(const QString& message) = 0;
        // The session whose audio is playing or paused, none without one.
        virtual std::optional<Uuid> playbackSessionID() const = 0;
        virtual void stopPlayback() = 0;
        // Drops the shown waveform and any read of it still running.
        virtual void clearWaveform() = 0;
        // Reads the selected session's waveform again.
        virtual void refreshWaveform() = 0;
        // A capture being stopped keeps its session until the stop ends.
        virtual bool isStoppingRecording() const = 0;
        // A deleted session's chunk transcription ends with it.
        virtual void forgetChunks(const Uuid& sessionId) = 0;
    };

    AppLibrary(std::unique_ptr<Host> host, AppLanguage language, std::function<DateTime()> clock,
               std::shared_ptr<FileStore> store, SessionListWriter& writer,
               const LibraryDependencies& dependencies);
    ~AppLibrary() override;

    const std::vector<RecordingSession>& sessions() const { return m_sessions; }
    const std::optional<Uuid>& selectedSessionID() const { return m_selectedSessionID; }
    const std::optional<TranscriptDocument>& currentTranscript() const { return m_currentTranscript; }
    const std::optional<MemoArtifact>& currentMemo() const { return m_currentMemo; }
    const MemoCache& memoCache() const { return m_memoCache; }
    const LibrarySearchIndex& librarySearchIndex() const { return m_search.index(); }
    const std::set<Uuid>& deletedSessionIDs() const { return m_deletedSessionIDs; }
    const std::vector<std::string>& libraryTags() const { return m_search.index().tags; }
    bool canSaveSessionList() const { return !m_sessionListSaveBlocked; }
    // The library's clock: the system's, or the one a test injects.
    DateTime now() const { return m_clock(); }
    // True while a read of the selection's files is on its way.
    bool isLoadingSelection() const { return m_pendingSelectionLoads > 0; }
    // True while the start-up read of every memo is on its way, or a stopped one still runs.
    bool isWarmingMemos() const { return m_memoWarmUp.has_value() || !m_workers.idle(); }

    void setSessions(const std::vector<RecordingSession>& value);
    void setSelectedSessionID(const std::optional<Uuid>& value);
    void setCurrentTranscript(const std::optional<TranscriptDocument>& value);
    void setCurrentMemo(const std::optional<MemoArtifact>& value);

    // The list of the library; an unreadable list is set aside and gives the banner's text.
    std::optional<QString> loadLibrary();

    // Every save of the whole list goes through here, so a list that could not be set aside at
    // start is never replaced. A failed save puts the storage sentence into the banner.
    void saveSessionList();
    // Saves the list and tells `completion` (on the writer thread) how the write ended; false,
    // and nothing queued, when saving the list is off for this run.
    bool saveSessionListThen(SessionListWriter::Completion completion);
    // Writes one changed session into the list (replacing the one with its id, or first when new)
    // and saves the whole list; a session deleted during this run is never written back.
    void updateSession(const RecordingSession& session);
    void insertSessionUnsaved(const RecordingSession& session);
    void setSessionDurationUnsaved(const Uuid& sessionId, double seconds);
    void reviseSessionsThenSave(const std::function<bool(RecordingSession&)>& revise);
    void cacheGeneratedMemo(const Uuid& sessionId, const MemoArtifact& memo);
    // Runs `work` on the list's writer thread, in order with the list's saves and folder
    // removals; `work` hands its own result on, and `failed` (on that thread) what it threw.
    void runInStoreOrder(std::function<void()> work, SessionListWriter::Failed failed);

    std::optional<RecordingSession> selectedSession() const;
    // Selects a session (or nothing) and reads its transcript, memo and waveform again; another
    // session's transcript and memo are not shown meanwhile. Playback of another session stops.
    void select(const std::optional<Uuid>& sessionId);
    bool canDeleteSession(const RecordingSession& session) const;
    void deleteSession(const Uuid& sessionId);
    void revealLocalStorage();

    // Reads the selected session's transcript and memo, then its waveform; an answer is dropped
    // when the selection changed meanwhile.
    void refreshSelectedSidecars();
    // Reads every session's memo not yet cached, on the calling thread.
    void loadLibraryMemoMetadata();
    // Reads every session's memo on a worker thread, for the search index.
    void warmLibraryMemoMetadata();

    void rebuildLibrarySearchIndex();
    bool refreshLibrarySearchEntry(std::size_t place);
    bool sessionMatchesLibraryQuery(const RecordingSession& session, const QString& query,
                                    const std::optional<QString>& selectedFilter) const;
    static LibrarySearchEntry librarySearchEntry(const RecordingSession& session, const MemoArtifact* memo,
                                                 AppLanguage language);

    static QString recordingDeletionFailedMessage(const AppError& error, AppLanguage language);
    static QString storageFolderUnopenedMessage(const QString& folder, AppLanguage language);

signals:
    void sessionsChanged();
    void selectedSessionIDChanged();
    void currentTranscriptChanged();
    void currentMemoChanged();
    void librarySearchIndexChanged();
    void libraryTagsChanged();
    // Each read of the selection's files has come back (shown, or dropped as stale).
    void selectionLoaded();

private:
    template <class T> void assign(T& member, const T& value, void (AppLibrary::*changed)()) {
        if (member == value) {
            member = value;
            return;
        }
        member = value;
        emit(this->*changed)();
    }

    struct SelectionFiles {
        FileStore::Result<std::optional<TranscriptDocument>> transcript;
        FileStore::Result<std::optional<MemoArtifact>> memo;
    };
    // What the selection and its transcript and memo were when a read was asked for.
    struct SelectionStamp {
        std::uint64_t selection = 0;
        std::uint64_t transcript = 0;
        std::uint64_t memo = 0;
    };

    void replaceSessions(std::vector<RecordingSession>&& value);
    // Indexes the session just inserted at `place` alone where it can, else rebuilds the index.
    void indexInsertedSession(std::size_t place);
    void applySelectionFiles(const Uuid& sessionId, SelectionStamp stamp, const SelectionFiles& files);
    void applyWarmedMemos(const MemoCache& memos);
    void cancelMemoWarmUp();
    // Hands a failure of the writer thread to the banner, built by `message` on the main thread.
    SessionListWriter::FailureHandler bannerOnFailure(QString (*message)(const AppError&, AppLanguage));

    std::unique_ptr<Host> m_host;
    const AppLanguage m_language;
    std::function<DateTime()> m_clock;
    std::shared_ptr<FileStore> m_fileStore;
    SessionListWriter& m_writer;
    LibraryDependencies::FolderOpener m_folderOpener;
    LibraryDependencies::MemoLoader m_memoLoader;

    std::vector<RecordingSession> m_sessions;
    // What the list's saves hand to the writer thread; told of every change of m_sessions.
    SessionListSnapshot m_saved;
    std::optional<Uuid> m_selectedSessionID;
    std::optional<TranscriptDocument> m_currentTranscript;
    std::optional<MemoArtifact> m_currentMemo;
    // Counted up by each read of the selection asked for and each assignment of the transcript or
    // memo: an answer is older than what is shown when any of them moved on after it was asked.
    SelectionStamp m_stamp;
    int m_pendingSelectionLoads = 0;

    std::optional<std::stop_source> m_memoWarmUp;
    MemoCache m_memoCache;
    LibrarySearch m_search;
    std::set<Uuid> m_deletedSessionIDs;
    bool m_sessionListSaveBlocked = false;
    // Last: the memo reads stop and are joined before anything above goes.
    WorkerThreads<AppLibrary> m_workers{*this};
};

} // namespace vz
