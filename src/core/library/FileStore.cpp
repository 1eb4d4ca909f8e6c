#include "core/library/FileStore.h"

#include "core/library/AtomicFile.h"
#include "core/base/ScopedFd.h"
#include "core/text/CanonicalText.h"
#include "core/text/UnicodeText.h"
#include "core/records/CodexMemoSchema.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

namespace fs = std::filesystem;
using Op = FileSystemError::Operation;

constexpr std::string_view kApplicationFolder = "VuzadAdoze";
constexpr std::string_view kSchemaFilename = "codex-memo-response.schema.json";
constexpr std::string_view kRecordingsFolder = "Recordings";
constexpr std::string_view kSchemasFolder = "Schemas";
constexpr std::string_view kChunksFolder = "Chunks";
constexpr std::string_view kTranscriptName = "transcript-v1.json";
constexpr std::string_view kMemoName = "memo-v1.json";
constexpr std::string_view kChunkManifestName = "chunks-v1.json";
constexpr int kSlugLength = 72;

bool fileExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Present in the folder in any form, a dangling link included: a name that is taken.
bool nameIsTaken(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::expected<void, FileSystemError> createDirectories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        return std::unexpected(FileSystemError(Op::createDirectory, path, error));
    }
    return {};
}

// Folders inside the library, made the owner's alone like the root: each missing one, from the
// outermost down, is made with mode 0700 (a mask never takes the owner's bits away).
std::expected<void, FileSystemError> createPrivateDirectories(const fs::path& path) {
    std::vector<fs::path> missing;
    for (fs::path folder = path; !folder.empty(); folder = folder.parent_path()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return std::unexpected(FileSystemError(Op::createDirectory, folder,
                                                       std::make_error_code(std::errc::not_a_directory)));
            }
            break;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return std::unexpected(FileSystemError::fromErrno(Op::createDirectory, folder));
        }
        missing.push_back(folder);
        if (folder == folder.parent_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(FileSystemError::fromErrno(Op::createDirectory, *folder));
        }
    }
    return {};
}

// The library's root is the owner's alone: it holds meetings. A new root is made so; an existing
// one open to group or others is narrowed (its contents are then out of their reach too). A root
// that cannot be narrowed (not ours, read-only) still opens: its saves say what is wrong.
std::expected<void, FileSystemError> createPrivateRoot(const fs::path& root) {
    if (root.has_parent_path()) {
        if (auto parents = createDirectories(root.parent_path()); !parents) {
            return parents;
        }
    }
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(FileSystemError::fromErrno(Op::createDirectory, root));
    }
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) {
        return std::unexpected(FileSystemError::fromErrno(Op::createDirectory, root));
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(
            FileSystemError(Op::createDirectory, root, std::make_error_code(std::errc::not_a_directory)));
    }
    if ((info.st_mode & 077) != 0) {
        (void)::chmod(root.c_str(), info.st_mode & 0700);
    }
    return {};
}

// The whole file, or nothing when no file exists there. Any other failure is reported.
std::expected<std::optional<std::string>, FileSystemError> readWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::optional<std::string>{};
        }
        return std::unexpected(FileSystemError::fromErrno(Op::read, path));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(FileSystemError::fromErrno(Op::read, path));
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(
            FileSystemError(Op::read, path, std::make_error_code(std::errc::is_a_directory)));
    }
    std::string bytes;
    bytes.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file may have grown since fstat; keep reading until the end.
            bytes.resize(bytes.size() + 64 * 1024);
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(FileSystemError::fromErrno(Op::read, path));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return std::optional<std::string>(std::move(bytes));
}

// Moves `from` to `to` unless something already has that name. Gives false when the name
// is taken (so the caller can try another), true when moved.
std::expected<bool, FileSystemError> moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return std::unexpected(FileSystemError::fromErrno(Op::move, from));
    }
    // A file system without no-replace renames: a hard link refuses a taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        return std::unexpected(FileSystemError::fromErrno(Op::move, from));
    }
    if (::unlink(from.c_str()) != 0) {
        auto error = FileSystemError::fromErrno(Op::move, from);
        ::unlink(to.c_str());
        return std::unexpected(error);
    }
    return true;
}

// Undoes a move made a moment ago. The old name being taken by now is a failure as well: the
// file stays where it was moved to.
std::expected<void, FileSystemError> moveBack(const fs::path& movedTo, const fs::path& original) {
    auto moved = moveWithoutReplacing(movedTo, original);
    if (!moved) {
        return std::unexpected(moved.error());
    }
    if (!*moved) {
        return std::unexpected(
            FileSystemError(Op::move, movedTo, std::make_error_code(std::errc::file_exists)));
    }
    return {};
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::canonical(path, error);
    if (error) {
        real = fs::weakly_canonical(path, error);
        if (error) {
            return path.lexically_normal();
        }
    }
    return real;
}

std::string chunkName(std::int64_t index) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "chunk-%04lld", static_cast<long long>(index));
    return buffer;
}

std::string chunkTranscriptName(std::int64_t index) {
    return chunkName(index) + "-transcript-v1.json";
}

// The file's JSON, or nothing when no file exists there. The file is never touched.
std::expected<std::optional<nlohmann::json>, FileStoreFailure> readJson(const fs::path& location) {
    auto bytes = readWholeFile(location);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!*bytes) {
        return std::optional<nlohmann::json>{};
    }
    auto json = JsonReader::parse(**bytes);
    if (!json) {
        return std::unexpected(json.error());
    }
    return std::optional<nlohmann::json>(std::move(*json));
}

// One record file: nothing when the file does not exist, else the record or the reason it
// cannot be read.
template <class Record>
std::expected<std::optional<Record>, FileStoreFailure> loadRecord(const fs::path& location) {
    auto json = readJson(location);
    if (!json) {
        return std::unexpected(json.error());
    }
    if (!*json) {
        return std::optional<Record>{};
    }
    auto record = Record::fromJson(**json);
    if (!record) {
        return std::unexpected(record.error());
    }
    return std::optional<Record>(std::move(*record));
}

// A file holding a JSON array of records; no file gives the empty list.
template <class Record>
std::expected<std::vector<Record>, FileStoreFailure> loadRecordList(const fs::path& location) {
    auto json = readJson(location);
    if (!json) {
        return std::unexpected(json.error());
    }
    if (!*json) {
        return std::vector<Record>{};
    }
    const nlohmann::json& list = **json;
    if (!list.is_array()) {
        return std::unexpected(JsonDecodingError::typeMismatch("", "an array"));
    }
    std::vector<Record> records;
    records.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto record = Record::fromJson(list[i]);
        if (!record) {
            return std::unexpected(record.error().insideIndex(i));
        }
        records.push_back(std::move(*record));
    }
    return records;
}

std::expected<void, FileStoreFailure> writeJson(const fs::path& location, const nlohmann::json& value) {
    auto text = JsonWriter::prettyPrinted(value);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (auto written = AtomicFile::write(location, *text); !written) {
        return std::unexpected(written.error());
    }
    return {};
}

// `folder` / `name`, after creating `folder` with any missing parents.
std::expected<fs::path, FileStoreFailure> fileInFolder(const fs::path& folder, std::string_view name) {
    if (auto created = createPrivateDirectories(folder); !created) {
        return std::unexpected(created.error());
    }
    return folder / name;
}

// The body of every save: the folder is made as needed and the file replaced in one step.
std::expected<fs::path, FileStoreFailure> saveInFolder(const fs::path& folder, std::string_view name,
                                                       const nlohmann::json& value) {
    auto location = fileInFolder(folder, name);
    if (!location) {
        return location;
    }
    if (auto written = writeJson(*location, value); !written) {
        return std::unexpected(written.error());
    }
    return location;
}

// The entries of an open folder, each with its own type (a link is a link, not its target).
std::vector<std::pair<std::string, mode_t>> entriesOf(int folder) {
    std::vector<std::pair<std::string, mode_t>> entries;
    const int listing = ::dup(folder);
    if (listing < 0) {
        return entries;
    }
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        ::close(listing);
        return entries;
    }
    // The copy shares its position with `folder`, which an earlier listing may have moved.
    ::rewinddir(stream);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (name != "." && name != ".." &&
            ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entries.emplace_back(name, info.st_mode);
        }
    }
    ::closedir(stream);
    return entries;
}

// Removes what killed saves left in one folder: regular files named like AtomicFile's
// temporaries, nothing else. `name` is opened relative to `parent`, without following a link
// unless `followLink` (the root may be a link the user made), and the folder is handed back so
// that the caller can go one level down the same way.
ScopedFd removeTemporaryFilesIn(int parent, const char* name, bool followLink = false) {
    ScopedFd folder(
        ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (!folder) {
        return folder;
    }
    for (const auto& [entry, mode] : entriesOf(folder.get())) {
        // Best effort: a leftover that cannot be removed now is tried again at the next opening.
        if (S_ISREG(mode) && AtomicFile::isTemporaryName(entry)) {
            ::unlinkat(folder.get(), entry.c_str(), 0);
        }
    }
    return folder;
}

template <class Record> nlohmann::json jsonArray(const std::vector<Record>& records) {
    nlohmann::json array = nlohmann::json::array();
    array.get_ref<nlohmann::json::array_t&>().reserve(records.size());
    for (const auto& record : records) {
        array.push_back(record.toJson());
    }
    return array;
}

// Newest first; sessions that started at the same instant keep their order.
void sortNewestFirst(std::vector<RecordingSession>& sessions) {
    std::stable_sort(
        sessions.begin(), sessions.end(),
        [](const RecordingSession& a, const RecordingSession& b) { return a.startedAt > b.startedAt; });
}

void sortByIndex(std::vector<RecordedAudioChunk>& chunks) {
    std::stable_sort(
        chunks.begin(), chunks.end(),
        [](const RecordedAudioChunk& a, const RecordedAudioChunk& b) { return a.index < b.index; });
}

} // namespace

// ---- Opening ----

std::expected<fs::path, FileSystemError> FileStore::defaultRootDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return fs::path(dataHome) / kApplicationFolder;
    }
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
        home = value;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        return std::unexpected(FileSystemError(Op::locateDataFolder, {},
                                               std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    return fs::path(home) / ".local" / "share" / kApplicationFolder;
}

FileStore::FileStore(fs::path rootDirectory)
    : m_rootDirectory(std::move(rootDirectory)), m_recordingsDirectory(m_rootDirectory / kRecordingsFolder),
      m_schemasDirectory(m_rootDirectory / kSchemasFolder),
      m_sessionsURL(m_rootDirectory / "sessions-v1.json") {}

FileStore::Result<std::shared_ptr<FileStore>> FileStore::open(std::optional<fs::path> rootDirectory) {
    fs::path root;
    if (rootDirectory) {
        root = *rootDirectory;
    } else {
        auto location = defaultRootDirectory();
        if (!location) {
            return std::unexpected(location.error());
        }
        root = *location;
    }
    std::shared_ptr<FileStore> store(new FileStore(std::move(root)));
    if (auto created = createPrivateRoot(store->m_rootDirectory); !created) {
        return std::unexpected(created.error());
    }
    for (const auto* folder : {&store->m_recordingsDirectory, &store->m_schemasDirectory}) {
        if (auto created = createPrivateDirectories(*folder); !created) {
            return std::unexpected(created.error());
        }
    }
    store->removeLeftoverTemporaryFiles();
    return store;
}

// A save killed between creating its temporary file and renaming it leaves the hidden file
// behind, as large as what it was writing. Only the folders the store itself writes JSON into
// are searched, each opened without following links, and only regular files with the
// temporaries' own name pattern go.
void FileStore::removeLeftoverTemporaryFiles() const {
    const ScopedFd root = removeTemporaryFilesIn(AT_FDCWD, m_rootDirectory.c_str(), true);
    if (!root) {
        return;
    }
    removeTemporaryFilesIn(root.get(), kSchemasFolder.data());
    const ScopedFd recordings = removeTemporaryFilesIn(root.get(), kRecordingsFolder.data());
    if (!recordings) {
        return;
    }
    for (const auto& [session, mode] : entriesOf(recordings.get())) {
        // Session folders are named by their identifier; anything else there is not the store's.
        if (auto id = Uuid::parse(session); !S_ISDIR(mode) || !id || id->toString() != session) {
            continue;
        }
        const ScopedFd sessionFolder = removeTemporaryFilesIn(recordings.get(), session.c_str());
        if (sessionFolder) {
            removeTemporaryFilesIn(sessionFolder.get(), kChunksFolder.data());
        }
    }
}

// ---- Locations ----

fs::path FileStore::sessionDirectoryPath(const Uuid& sessionId) const {
    return m_recordingsDirectory / sessionId.toString();
}

fs::path FileStore::chunkDirectoryPath(const Uuid& sessionId) const {
    return sessionDirectoryPath(sessionId) / kChunksFolder;
}

FileStore::Result<fs::path> FileStore::createSessionDirectory(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    const auto folder = sessionDirectoryPath(sessionId);
    if (auto created = createPrivateDirectories(folder); !created) {
        return std::unexpected(created.error());
    }
    return folder;
}

FileStore::Result<fs::path> FileStore::audioURL(const Uuid& sessionId, std::string_view filename) {
    std::lock_guard guard(m_lock);
    if (auto rejected = validateAudioFilename(filename)) {
        return std::unexpected(*rejected);
    }
    return fileInFolder(sessionDirectoryPath(sessionId), filename);
}

FileStore::Result<fs::path> FileStore::normalizedAudioURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(sessionDirectoryPath(sessionId), "audio-16khz-mono.wav");
}

FileStore::Result<fs::path> FileStore::systemAudioURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(sessionDirectoryPath(sessionId), "system-audio.m4a");
}

FileStore::Result<fs::path> FileStore::microphoneAudioURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(sessionDirectoryPath(sessionId), "microphone.m4a");
}

FileStore::Result<fs::path> FileStore::rawCaptureURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(sessionDirectoryPath(sessionId), "raw-capture.mp4");
}

FileStore::Result<fs::path> FileStore::transcriptURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(sessionDirectoryPath(sessionId), kTranscriptName);
}

FileStore::Result<fs::path> FileStore::memoURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(sessionDirectoryPath(sessionId), kMemoName);
}

FileStore::Result<fs::path> FileStore::chunkDirectory(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    const auto folder = chunkDirectoryPath(sessionId);
    if (auto created = createPrivateDirectories(folder); !created) {
        return std::unexpected(created.error());
    }
    return folder;
}

FileStore::Result<fs::path> FileStore::chunkManifestURL(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    return fileInFolder(chunkDirectoryPath(sessionId), kChunkManifestName);
}

FileStore::Result<fs::path> FileStore::chunkMixedAudioURL(const Uuid& sessionId, std::int64_t index) {
    std::lock_guard guard(m_lock);
    return fileInFolder(chunkDirectoryPath(sessionId), chunkName(index) + ".m4a");
}

FileStore::Result<fs::path> FileStore::chunkNormalizedAudioURL(const Uuid& sessionId, std::int64_t index) {
    std::lock_guard guard(m_lock);
    return fileInFolder(chunkDirectoryPath(sessionId), chunkName(index) + "-16khz-mono.wav");
}

FileStore::Result<fs::path> FileStore::chunkSystemAudioURL(const Uuid& sessionId, std::int64_t index) {
    std::lock_guard guard(m_lock);
    return fileInFolder(chunkDirectoryPath(sessionId), chunkName(index) + "-system.m4a");
}

FileStore::Result<fs::path> FileStore::chunkMicrophoneAudioURL(const Uuid& sessionId, std::int64_t index) {
    std::lock_guard guard(m_lock);
    return fileInFolder(chunkDirectoryPath(sessionId), chunkName(index) + "-microphone.m4a");
}

FileStore::Result<fs::path> FileStore::chunkTranscriptURL(const Uuid& sessionId, std::int64_t index) {
    std::lock_guard guard(m_lock);
    return fileInFolder(chunkDirectoryPath(sessionId), chunkTranscriptName(index));
}

std::optional<FileStoreError> FileStore::validateAudioFilename(std::string_view filename) {
    auto reject = [&] { return FileStoreError::unsafeAudioFilename(std::string(filename)); };
    // A name the file system would read differently from the text we were given (an embedded
    // NUL cuts it short) or that no stored text can hold is not a single safe name either.
    if (!CanonicalText::isWellFormed(filename) || filename.find('\0') != std::string_view::npos) {
        return reject();
    }
    if (filename.empty()) {
        return reject();
    }
    const auto length = static_cast<int32_t>(filename.size());
    UChar32 first;
    int32_t offset = 0;
    U8_NEXT(filename.data(), offset, length, first);
    UChar32 last;
    offset = length;
    U8_PREV(filename.data(), 0, offset, last);
    if (UnicodeText::isWhiteSpace(first) || UnicodeText::isWhiteSpace(last)) {
        return reject();
    }
    if (fs::path(filename).filename() != fs::path(filename)) {
        return reject();
    }
    if (filename.find('/') != std::string_view::npos || filename.find('\\') != std::string_view::npos) {
        return reject();
    }
    if (filename == "." || filename == ".." || filename.find("..") != std::string_view::npos) {
        return reject();
    }
    return std::nullopt;
}

// ---- Index and session files ----

FileStore::Result<std::vector<RecordingSession>> FileStore::loadSessions() {
    std::lock_guard guard(m_lock);
    noteAccess("loadSessions");
    auto sessions = loadRecordList<RecordingSession>(m_sessionsURL);
    if (sessions) {
        sortNewestFirst(*sessions);
    }
    return sessions;
}

FileStore::Result<void> FileStore::saveSessions(const std::vector<RecordingSession>& sessions) {
    std::lock_guard guard(m_lock);
    noteAccess("saveSessions");
    auto sorted = sessions;
    sortNewestFirst(sorted);
    return writeJson(m_sessionsURL, jsonArray(sorted));
}

FileStore::Result<fs::path> FileStore::saveTranscript(const TranscriptDocument& document,
                                                      const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("saveTranscript");
    return saveInFolder(sessionDirectoryPath(sessionId), kTranscriptName, document.toJson());
}

FileStore::Result<std::optional<TranscriptDocument>> FileStore::loadTranscript(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("loadTranscript");
    return loadRecord<TranscriptDocument>(sessionDirectoryPath(sessionId) / kTranscriptName);
}

FileStore::Result<fs::path> FileStore::saveMemo(const MemoArtifact& memo, const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("saveMemo");
    return saveInFolder(sessionDirectoryPath(sessionId), kMemoName, memo.toJson());
}

FileStore::Result<std::optional<MemoArtifact>> FileStore::loadMemo(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("loadMemo");
    return loadRecord<MemoArtifact>(sessionDirectoryPath(sessionId) / kMemoName);
}

FileStore::Result<fs::path> FileStore::saveChunkManifest(const std::vector<RecordedAudioChunk>& chunks,
                                                         const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("saveChunkManifest");
    auto sorted = chunks;
    sortByIndex(sorted);
    return saveInFolder(chunkDirectoryPath(sessionId), kChunkManifestName, jsonArray(sorted));
}

FileStore::Result<std::vector<RecordedAudioChunk>> FileStore::loadChunkManifest(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("loadChunkManifest");
    auto chunks = loadRecordList<RecordedAudioChunk>(chunkDirectoryPath(sessionId) / kChunkManifestName);
    if (chunks) {
        sortByIndex(*chunks);
    }
    return chunks;
}

FileStore::Result<fs::path> FileStore::saveChunkTranscript(const TranscriptDocument& document,
                                                           const Uuid& sessionId, std::int64_t index) {
    std::lock_guard guard(m_lock);
    noteAccess("saveChunkTranscript");
    return saveInFolder(chunkDirectoryPath(sessionId), chunkTranscriptName(index), document.toJson());
}

FileStore::Result<std::optional<TranscriptDocument>> FileStore::loadChunkTranscript(const Uuid& sessionId,
                                                                                    std::int64_t index) {
    std::lock_guard guard(m_lock);
    noteAccess("loadChunkTranscript");
    return loadRecord<TranscriptDocument>(chunkDirectoryPath(sessionId) / chunkTranscriptName(index));
}

void FileStore::setAccessObserver(AccessObserver observer) {
    std::lock_guard guard(m_lock);
    m_accessObserver = std::move(observer);
}

void FileStore::noteAccess(std::string_view operation) const {
    if (m_accessObserver) {
        m_accessObserver(operation);
    }
}

// ---- Schema ----

FileStore::Result<fs::path> FileStore::codexSchemaURL() {
    std::lock_guard guard(m_lock);
    auto location = m_schemasDirectory / kSchemaFilename;
    // Any read failure just means the copy is replaced.
    if (auto current = readWholeFile(location); current && *current && **current == codexMemoJSONSchema) {
        return location;
    }
    if (auto written = AtomicFile::write(location, codexMemoJSONSchema); !written) {
        return std::unexpected(written.error());
    }
    return location;
}

// ---- Removal ----

FileStore::Result<void> FileStore::deleteSessionData(const Uuid& sessionId) {
    std::lock_guard guard(m_lock);
    noteAccess("deleteSessionData");
    auto folder = sessionDirectoryPath(sessionId);
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        return std::unexpected(FileSystemError(Op::remove, folder, error));
    }
    return {};
}

// ---- Final audio names ----

std::string FileStore::slug(std::string_view text) {
    return UnicodeText::slug(text, kSlugLength);
}

std::string FileStore::filenameStem(std::string_view title, DateTime startedAt) {
    // Straight from the count: the system clock's own time point cannot hold years after 2262.
    const auto seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(startedAt).time_since_epoch().count());
    std::tm local{};
    ::tzset();
    ::localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    auto name = slug(title);
    return std::string(stamp) + "-" + (name.empty() ? std::string("recording") : name);
}

bool FileStore::isURLInsideSessionDirectory(const fs::path& path, const Uuid& sessionId) const {
    const std::string file = resolved(path).string();
    const std::string folder = resolved(sessionDirectoryPath(sessionId)).string();
    return file == folder || (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
                              file[folder.size()] == '/');
}

FileStore::Result<std::optional<fs::path>> FileStore::renameFileIfPresent(const fs::path& path,
                                                                          const Uuid& sessionId,
                                                                          const std::string& preferredStem) {
    if (!fileExists(path)) {
        return std::optional<fs::path>{};
    }
    if (!isURLInsideSessionDirectory(path, sessionId)) {
        return std::unexpected(FileStoreError::audioFileOutsideSessionDirectory());
    }
    const fs::path folder = path.parent_path();
    const std::string extension = path.filename().extension().string();
    const fs::path current = path.lexically_normal();
    for (long long number = 1;; ++number) {
        std::string name = preferredStem;
        if (number > 1) {
            name += "-" + std::to_string(number);
        }
        const fs::path candidate = folder / (name + extension);
        if (candidate.lexically_normal() == current) {
            return std::optional<fs::path>(candidate);
        }
        if (nameIsTaken(candidate)) {
            continue;
        }
        // The name may be taken between the check and the move; then try the next one.
        auto moved = moveWithoutReplacing(path, candidate);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        if (*moved) {
            return std::optional<fs::path>(candidate);
        }
    }
}

FileStore::Result<RecordingSession> FileStore::renameFinalAudioFiles(const RecordingSession& session,
                                                                     std::string_view title) {
    std::lock_guard guard(m_lock);
    noteAccess("renameFinalAudioFiles");
    const std::string stem = filenameStem(title, session.startedAt);
    RecordingSession renamed = session;

    std::optional<fs::path> movedOriginal;
    if (session.originalAudioPath) {
        auto moved = renameFileIfPresent(*session.originalAudioPath, session.id, stem);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        if (*moved) {
            renamed.originalAudioPath = (*moved)->string();
            movedOriginal = **moved;
        }
    }
    if (session.normalizedAudioPath) {
        auto moved = renameFileIfPresent(*session.normalizedAudioPath, session.id, stem + "-16khz-mono");
        if (!moved) {
            // Put the recorded file back under its old name so the caller's session, which keeps
            // the old paths on failure, still names files that exist.
            FileStoreFailure failure = moved.error();
            if (movedOriginal && fs::path(*session.originalAudioPath).lexically_normal() !=
                                     movedOriginal->lexically_normal()) {
                if (auto back = moveBack(*movedOriginal, *session.originalAudioPath); !back) {
                    failure = std::move(failure).withFailedRollback(back.error());
                }
            }
            return std::unexpected(std::move(failure));
        }
        if (*moved) {
            renamed.normalizedAudioPath = (*moved)->string();
        }
    }
    return renamed;
}

} // namespace vz
