#pragma once

#include "core/library/FileStoreFailure.h"
#include "core/base/IsoDateTime.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordedAudioChunk.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The library on disk: the one component that knows where its files live and how they are
// named. It hands out the location of every per-session and per-chunk file (creating folders
// on demand, never the files) and reads and writes the library's JSON files.
//
// Layout under the root:
//   sessions-v1.json                       every session, newest first
//   Schemas/codex-memo-response.schema.json
//   Recordings/<ID>/                       audio.m4a, audio-16khz-mono.wav, system-audio.m4a,
//                                          microphone.m4a, raw-capture.mp4,
//                                          transcript-v1.json, memo-v1.json
//   Recordings/<ID>/Chunks/                chunks-v1.json, chunk-0007.m4a,
//                                          chunk-0007-16khz-mono.wav, chunk-0007-system.m4a,
//                                          chunk-0007-microphone.m4a,
//                                          chunk-0007-transcript-v1.json
//
// Thread safety: every public operation takes the store's one lock once and holds it for its
// whole length, so the application model, the capture thread and background tasks can share one
// store; the private helpers never lock. Nothing is cached; every call goes to the disk. A file
// that exists but cannot be read or decoded is reported, never treated as empty, and never
// rewritten except by a save. Loads never create folders; saves and locations do.
class FileStore {
public:
    template <typename T> using Result = std::expected<T, FileStoreFailure>;

    // Opens the library at `rootDirectory`, or at the default location when none is given,
    // creating the root, "Recordings" and "Schemas" folders as needed. The root is made (or
    // narrowed to) mode 0700, and every file the store writes is 0600. Temporary files that a
    // save killed half-way left in the store's own folders are removed, so no other store may
    // be saving into the same library at that moment (the application runs one instance and
    // opens its store once).
    static Result<std::shared_ptr<FileStore>> open(std::optional<std::filesystem::path> rootDirectory = {});

    // $XDG_DATA_HOME/VuzadAdoze, or ~/.local/share/VuzadAdoze when XDG_DATA_HOME is unset, empty
    // or relative. Looks nothing up on disk beyond the user's home folder.
    static std::expected<std::filesystem::path, FileSystemError> defaultRootDirectory();

    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // Fixed when the store is opened; safe to read from any thread without the lock.
    const std::filesystem::path& rootDirectory() const { return m_rootDirectory; }
    const std::filesystem::path& recordingsDirectory() const { return m_recordingsDirectory; }
    const std::filesystem::path& schemasDirectory() const { return m_schemasDirectory; }

    // The index. No file yet reads as the empty list.
    Result<std::vector<RecordingSession>> loadSessions();
    Result<void> saveSessions(const std::vector<RecordingSession>& sessions);

    // Locations. Each creates the folders it needs, never the file itself.
    Result<std::filesystem::path> createSessionDirectory(const Uuid& sessionId);
    Result<std::filesystem::path> audioURL(const Uuid& sessionId, std::string_view filename);
    Result<std::filesystem::path> normalizedAudioURL(const Uuid& sessionId);
    Result<std::filesystem::path> systemAudioURL(const Uuid& sessionId);
    Result<std::filesystem::path> microphoneAudioURL(const Uuid& sessionId);
    Result<std::filesystem::path> rawCaptureURL(const Uuid& sessionId);
    Result<std::filesystem::path> transcriptURL(const Uuid& sessionId);
    Result<std::filesystem::path> memoURL(const Uuid& sessionId);
    Result<std::filesystem::path> chunkDirectory(const Uuid& sessionId);
    Result<std::filesystem::path> chunkManifestURL(const Uuid& sessionId);
    Result<std::filesystem::path> chunkMixedAudioURL(const Uuid& sessionId, std::int64_t index);
    Result<std::filesystem::path> chunkNormalizedAudioURL(const Uuid& sessionId, std::int64_t index);
    Result<std::filesystem::path> chunkSystemAudioURL(const Uuid& sessionId, std::int64_t index);
    Result<std::filesystem::path> chunkMicrophoneAudioURL(const Uuid& sessionId, std::int64_t index);
    Result<std::filesystem::path> chunkTranscriptURL(const Uuid& sessionId, std::int64_t index);

    // Schemas/codex-memo-response.schema.json, rewritten only when it does not hold exactly
    // the memo schema text. Does not recreate a deleted "Schemas" folder.
    Result<std::filesystem::path> codexSchemaURL();

    // Session files. Saves replace the file in one step and return its location; loads give
    // nothing (or the empty list) when the file or its folder does not exist.
    Result<std::filesystem::path> saveTranscript(const TranscriptDocument& document, const Uuid& sessionId);
    Result<std::optional<TranscriptDocument>> loadTranscript(const Uuid& sessionId);
    Result<std::filesystem::path> saveMemo(const MemoArtifact& memo, const Uuid& sessionId);
    Result<std::optional<MemoArtifact>> loadMemo(const Uuid& sessionId);
    Result<std::filesystem::path> saveChunkManifest(const std::vector<RecordedAudioChunk>& chunks,
                                                    const Uuid& sessionId);
    Result<std::vector<RecordedAudioChunk>> loadChunkManifest(const Uuid& sessionId);
    Result<std::filesystem::path> saveChunkTranscript(const TranscriptDocument& document,
                                                      const Uuid& sessionId, std::int64_t index);
    Result<std::optional<TranscriptDocument>> loadChunkTranscript(const Uuid& sessionId, std::int64_t index);

    // Removes the session's folder with everything in it; succeeds when there is none. The
    // index is left alone: the caller drops the entry and saves its list.
    Result<void> deleteSessionData(const Uuid& sessionId);

    // Gives the session's recorded and normalized audio files names a person recognises
    // ("2025-01-31-0905-weekly-sync.m4a", "...-16khz-mono.wav") and returns a copy of the
    // session naming the new locations. Files never leave the session's folder and never
    // replace another file; a clash takes the next free "-2", "-3", ... name. When the second
    // move fails the first is moved back, so the caller's session still names existing files;
    // should that fail too, the failure says so (FileStoreFailure::failedRollback).
    Result<RecordingSession> renameFinalAudioFiles(const RecordingSession& session, std::string_view title);

    // Called with the operation's name ("loadMemo") at the start of every load, save, removal and
    // rename, on the calling thread and under the store's lock, so it must not call the store. For
    // watching which threads reach the disk; none by default.
    using AccessObserver = std::function<void(std::string_view operation)>;
    void setAccessObserver(AccessObserver observer);

    // Lower-case, diacritic-free, hyphen-separated letters, marks and numbers of any script,
    // at most 72 user-perceived characters. "Reunião de Orçamento" gives "reuniao-de-orcamento".
    static std::string slug(std::string_view text);

private:
    FileStore(std::filesystem::path rootDirectory);

    static std::optional<FileStoreError> validateAudioFilename(std::string_view filename);
    static std::string filenameStem(std::string_view title, DateTime startedAt);

    // Paths only; nothing is created.
    std::filesystem::path sessionDirectoryPath(const Uuid& sessionId) const;
    std::filesystem::path chunkDirectoryPath(const Uuid& sessionId) const;

    void removeLeftoverTemporaryFiles() const;
    Result<std::optional<std::filesystem::path>> renameFileIfPresent(const std::filesystem::path& path,
                                                                     const Uuid& sessionId,
                                                                     const std::string& preferredStem);
    bool isURLInsideSessionDirectory(const std::filesystem::path& path, const Uuid& sessionId) const;

    void noteAccess(std::string_view operation) const;

    std::mutex m_lock;
    AccessObserver m_accessObserver;
    const std::filesystem::path m_rootDirectory;
    const std::filesystem::path m_recordingsDirectory;
    const std::filesystem::path m_schemasDirectory;
    const std::filesystem::path m_sessionsURL;
};

} // namespace vz
