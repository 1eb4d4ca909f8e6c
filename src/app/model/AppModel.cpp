#include "app/model/AppModel.h"

#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/FallbackStoreDirectory.h"
#include "app/model/LanguageText.h"
#include "app/model/LibraryIndexRescue.h"
#include "app/model/LibrarySearchText.h"
#include "app/model/QtRepeatingTimer.h"
#include "core/text/TextCatalog.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <cstdio>
#include <cstdlib>

namespace vz {

std::expected<std::unique_ptr<AppModel>, QString> AppModel::create(AppModelDependencies dependencies) {
    const AppLanguage language = preferredAppLanguage(
        dependencies.preferredLanguages ? *dependencies.preferredLanguages : systemPreferredLanguages());

    std::shared_ptr<FileStore> store = dependencies.fileStore;
    std::optional<QString> storageBanner;
    if (!store) {
        if (!dependencies.fileStoreFactory) {
            dependencies.fileStoreFactory = [](const std::optional<std::filesystem::path>& root) {
                return FileStore::open(root);
            };
        }
        auto opened = dependencies.fileStoreFactory(std::nullopt);
        if (opened) {
            store = std::move(*opened);
        } else {
            storageBanner = storageFailedMessage(opened.error(), language);
            auto parent = dependencies.fallbackParentDirectory
                              ? std::expected<std::filesystem::path, FileSystemError>(
                                    *dependencies.fallbackParentDirectory)
                              : FallbackStoreDirectory::defaultParentDirectory();
            auto folder =
                parent ? FallbackStoreDirectory::prepare(*parent)
                       : std::expected<std::filesystem::path, FileSystemError>(std::unexpect, parent.error());
            if (!folder) {
                return std::unexpected(storageFailedMessage(folder.error(), language));
            }
            auto fallback = dependencies.fileStoreFactory(*folder);
            if (!fallback) {
                return std::unexpected(storageFailedMessage(fallback.error(), language));
            }
            store = std::move(*fallback);
        }
    }
    return std::unique_ptr<AppModel>(
        new AppModel(std::move(dependencies), language, std::move(store), std::move(storageBanner)));
}

std::unique_ptr<AppModel> AppModel::createOrExit(AppModelDependencies dependencies) {
    auto model = create(std::move(dependencies));
    if (!model) {
        const QByteArray message = model.error().toUtf8();
        std::fprintf(stderr, "%s\n", message.constData());
        std::fflush(stderr);
        std::exit(EXIT_FAILURE);
    }
    return std::move(*model);
}

AppModel::AppModel(AppModelDependencies dependencies, AppLanguage language, std::shared_ptr<FileStore> store,
                   std::optional<QString> storageBanner)
    : m_appLanguage(language), m_fileStore(std::move(store)) {
    m_speechModel = std::make_unique<AppSpeechModel>();
    connect(m_speechModel.get(), &AppSpeechModel::speechModelDownloadProgressChanged, this,
            &AppModel::speechModelDownloadProgressChanged);
    m_sessionListWriter = std::make_unique<SessionListWriter>(m_fileStore);
    m_userDefaults = dependencies.userDefaults ? dependencies.userDefaults : standardUserDefaults();
    makeServices(dependencies);
    takeProviders(dependencies);
    m_recording = std::make_unique<AppRecording>(
        *this,
        AppRecording::Services{m_recorder, m_speechProcessor, m_fileStore, m_ffmpegRunner, m_timerFactory});
    connect(m_recording.get(), &AppRecording::recordingLevelsChanged, this,
            &AppModel::recordingLevelsChanged);
    connect(m_recording.get(), &AppRecording::recordingElapsedChanged, this,
            &AppModel::recordingElapsedChanged);
    connect(m_recording.get(), &AppRecording::isStoppingRecordingChanged, this,
            &AppModel::isStoppingRecordingChanged);
    restoreStoredChoices();
    setRuntimeReadiness(RuntimeReadinessSnapshot::initial(m_appLanguage));
    const std::optional<QString> libraryBanner = loadLibrary();
    m_recording->recovery().recoverInterruptedSessions();
    loadLibraryMemoMetadata();
    rebuildLibrarySearchIndex();
    setSelectedSessionID(m_sessions.empty() ? std::nullopt : std::optional<Uuid>(m_sessions.front().id));
    if (storageBanner && libraryBanner) {
        setBannerMessage(*storageBanner + QLatin1Char(' ') + *libraryBanner);
    } else {
        setBannerMessage(storageBanner ? storageBanner : libraryBanner);
    }
    refreshAudioInputs();
    refreshPermissions();
    startPermissionActivationObserver();
    refreshSelectedSidecars();
    warmLibraryMemoMetadata();
    refreshRuntimeReadiness();
}

AppModel::~AppModel() {
    m_playback.reset();
    cancelTask(m_libraryMetadataTask);
    // Every save asked for reaches the disk before the model is gone.
    m_sessionListWriter.reset();
}

std::shared_ptr<QSettings> AppModel::standardUserDefaults() {
    // $XDG_CONFIG_HOME/VuzadAdoze/VuzadAdoze.ini
    return std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("VuzadAdoze"), QStringLiteral("VuzadAdoze"));
}

void AppModel::makeServices(AppModelDependencies& dependencies) {
    m_ffmpegRunner = std::make_shared<SystemProcessRunner>();
    m_codexRunner = std::make_unique<SystemProcessRunner>();
    m_openCodeRunner = std::make_unique<SystemProcessRunner>();
    const std::filesystem::path home = QDir::homePath().toStdString();

    m_recorder =
        dependencies.recorder
            ? dependencies.recorder
            : std::make_shared<LinuxAudioCaptureService>(m_fileStore, FFmpegAudioTool(m_ffmpegRunner));
    if (dependencies.speechProcessor) {
        m_speechProcessor = dependencies.speechProcessor;
    } else {
        // The first transcription downloads the model; its progress is shown.
        auto makeWhisper = [observer = m_speechModel->downloadObserver()](const std::string& name,
                                                                          std::stop_token stop) {
            auto loaded =
                ReusingSpeechEngineProvider::makeDefaultWhisper(name, std::move(stop), observer.progress);
            observer.finished();
            return loaded;
        };
        m_speechProcessor = std::make_shared<LocalSpeechProcessor>(
            kWhisperModelName, std::make_shared<ReusingSpeechEngineProvider>(std::move(makeWhisper)));
    }
    m_codexMemoService = dependencies.codexMemoService
                             ? dependencies.codexMemoService
                             : std::make_shared<CodexMemoService>(*m_codexRunner, m_fileStore, home);
    m_openCodeMemoService = dependencies.openCodeMemoService
                                ? dependencies.openCodeMemoService
                                : std::make_shared<OpenCodeMemoService>(*m_openCodeRunner, m_fileStore, home);
    m_memoGenerator = dependencies.memoGenerator ? dependencies.memoGenerator : m_codexMemoService;
    m_openCodeMemoGenerator =
        dependencies.openCodeMemoGenerator ? dependencies.openCodeMemoGenerator : m_openCodeMemoService;
}

void AppModel::takeProviders(AppModelDependencies& dependencies) {
    m_clock = dependencies.clock ? dependencies.clock : [] { return std::chrono::system_clock::now(); };
    m_timerFactory = dependencies.timerFactory ? dependencies.timerFactory : QtRepeatingTimer::factory();

    makeReadinessAndPlayback(dependencies);
    makeMemoAreas(dependencies);
    m_folderOpener = dependencies.folderOpener ? dependencies.folderOpener : [this](const QUrl& url) {
        // Without a file manager the click would do nothing visible: say where the folder is.
        if (!QDesktopServices::openUrl(url)) {
            setBannerMessage(storageFolderUnopenedMessage(url.toLocalFile(), m_appLanguage));
        }
    };
    m_memoLoader = dependencies.memoLoader ? dependencies.memoLoader : [](FileStore& store, const Uuid& id) {
        return store.loadMemo(id);
    };
}

void AppModel::makeReadinessAndPlayback(AppModelDependencies& dependencies) {
    if (dependencies.permissionAssistant) {
        dependencies.permissionAssistant->attach(*this);
    }
    m_readiness =
        std::make_unique<AppReadiness>(AppReadiness::modelHost(*this), dependencies, m_clock, m_timerFactory);
    AppReadiness* readiness = m_readiness.get();
    connect(readiness, &AppReadiness::audioInputsChanged, this, &AppModel::audioInputsChanged);
    connect(readiness, &AppReadiness::capturePermissionsChanged, this, &AppModel::capturePermissionsChanged);
    connect(readiness, &AppReadiness::showPermissionGuideChanged, this,
            &AppModel::showPermissionGuideChanged);
    connect(readiness, &AppReadiness::runtimeReadinessChanged, this, &AppModel::runtimeReadinessChanged);
    connect(readiness, &AppReadiness::selectedMicrophoneIDChanged, this,
            &AppModel::selectedMicrophoneIDChanged);
    connect(readiness, &AppReadiness::selectedSourceModeChanged, this, &AppModel::selectedSourceModeChanged);

    m_playback = std::make_unique<AppPlayback>(*this, m_timerFactory);
    AppPlayback* playback = m_playback.get();
    connect(playback, &AppPlayback::selectedAudioWaveformChanged, this,
            &AppModel::selectedAudioWaveformChanged);
    connect(playback, &AppPlayback::playbackSessionIDChanged, this, &AppModel::playbackSessionIDChanged);
    connect(playback, &AppPlayback::playbackCurrentTimeChanged, this, &AppModel::playbackCurrentTimeChanged);
    connect(playback, &AppPlayback::playbackDurationChanged, this, &AppModel::playbackDurationChanged);
    connect(playback, &AppPlayback::isPlaybackActiveChanged, this, &AppModel::isPlaybackActiveChanged);
}

void AppModel::restoreStoredChoices() {
    // The microphone is taken as stored, without writing back (as are the harness choices).
    m_readiness->restoreStoredChoices();
}

std::optional<QString> AppModel::loadLibrary() {
    auto loaded = m_fileStore->loadSessions();
    if (loaded) {
        replaceSessions(std::move(*loaded));
        return std::nullopt;
    }
    // The list exists but cannot be read. Keep it as it is under another name, so the next save
    // cannot replace the only copy; when that fails, saving the list stays off for this run.
    setSessions({});
    const std::filesystem::path index = m_fileStore->rootDirectory() / "sessions-v1.json";
    auto kept = LibraryIndexRescue::setAside(index, m_clock());
    if (kept) {
        const std::string file = kept->string();
        return AppLocalization::fromUtf8(
            TextCatalog::phrase(AppPhrase::libraryIndexSetAside, m_appLanguage, {{"file", file}}));
    }
    m_sessionListSaveBlocked = true;
    const std::string reason = userFacingError(kept.error(), m_appLanguage).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::libraryIndexNotSetAside, m_appLanguage, {{"error", reason}}));
}

void AppModel::saveSessionList() {
    if (m_sessionListSaveBlocked) {
        return;
    }
    m_sessionListWriter->save(m_sessions, bannerOnFailure(&AppModel::storageFailedMessage));
}

SessionListWriter::FailureHandler AppModel::bannerOnFailure(QString (*message)(const AppError&,
                                                                               AppLanguage)) {
    // The writer is joined before the model's QObject goes away, so posting to it is safe; the
    // guard covers the event itself.
    return [this, guard = QPointer<AppModel>(this), message](const FileStoreFailure& failure) {
        QMetaObject::invokeMethod(
            this,
            [guard, message, error = AppError(failure)] {
                if (guard) {
                    guard->setBannerMessage(message(error, guard->m_appLanguage));
                }
            },
            Qt::QueuedConnection);
    };
}

void AppModel::runInStoreOrder(std::function<void()> work) {
    m_sessionListWriter->runInOrder(std::move(work));
}

bool AppModel::saveSessionListThen(SessionListWriter::Completion completion) {
    if (m_sessionListSaveBlocked) {
        return false;
    }
    m_sessionListWriter->save(m_sessions, {}, std::move(completion));
    return true;
}

void AppModel::insertSessionUnsaved(const RecordingSession& session) {
    m_sessions.insert(m_sessions.begin(), session);
    emit sessionsChanged();
    rebuildLibrarySearchIndex();
}

void AppModel::setSessionDurationUnsaved(const Uuid& sessionId, double seconds) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found != m_sessions.end()) {
        found->duration = seconds;
    }
}

void AppModel::reviseSessionsThenSave(const std::function<bool(RecordingSession&)>& revise) {
    bool changed = false;
    for (auto& session : m_sessions) {
        changed = revise(session) || changed;
    }
    if (changed) {
        saveSessionList();
    }
}

void AppModel::flushSessionSaves() {
    m_sessionListWriter->flush();
}

void AppModel::cacheGeneratedMemo(const Uuid& sessionId, const MemoArtifact& memo) {
    m_memoCache.insert_or_assign(sessionId, memo);
}

void AppModel::makeMemoAreas(const AppModelDependencies& dependencies) {
    m_harnesses = std::make_unique<AppHarnesses>(HarnessHost::of(*this), dependencies);
    m_memos = std::make_unique<AppMemos>(*this, *m_harnesses);
    AppHarnesses& harnesses = *m_harnesses;
    connect(m_readiness.get(), &AppReadiness::runtimeReadinessChanged, &harnesses,
            &AppHarnesses::readinessUpdated);
    connect(&harnesses, &AppHarnesses::selectedHarnessChanged, this, &AppModel::selectedMemoHarnessChanged);
    const auto forwardCatalog = [this](HarnessCatalog& catalog, void (AppModel::*options)(),
                                       void (AppModel::*loading)(), void (AppModel::*error)(),
                                       void (AppModel::*selected)()) {
        connect(&catalog, &HarnessCatalog::optionsChanged, this, options);
        connect(&catalog, &HarnessCatalog::isLoadingChanged, this, loading);
        connect(&catalog, &HarnessCatalog::errorMessageChanged, this, error);
        connect(&catalog, &HarnessCatalog::selectedModelIDChanged, this, selected);
    };
    forwardCatalog(
        codexCatalog(), &AppModel::codexModelOptionsChanged, &AppModel::isCodexModelCatalogLoadingChanged,
        &AppModel::codexModelCatalogErrorMessageChanged, &AppModel::selectedCodexMemoModelIDChanged);
    forwardCatalog(openCodeCatalog(), &AppModel::openCodeModelOptionsChanged,
                   &AppModel::isOpenCodeModelCatalogLoadingChanged,
                   &AppModel::openCodeModelCatalogErrorMessageChanged,
                   &AppModel::selectedOpenCodeMemoModelIDChanged);
    const auto forwardInstall = [this](HarnessInstall& install, void (AppModel::*state)(),
                                       void (AppModel::*keepsGuide)(), void (AppModel::*confirmation)()) {
        connect(&install, &HarnessInstall::stateChanged, this, state);
        connect(&install, &HarnessInstall::keepsGuideVisibleChanged, this, keepsGuide);
        connect(&install, &HarnessInstall::isConfirmationPresentedChanged, this, confirmation);
        connect(&install, &HarnessInstall::installCommandChanged, this,
                &AppModel::memoHarnessInstallCommandChanged);
    };
    forwardInstall(codexInstall(), &AppModel::codexInstallStateChanged,
                   &AppModel::keepsCodexInstallGuideVisibleChanged,
                   &AppModel::isCodexInstallConfirmationPresentedChanged);
    forwardInstall(openCodeInstall(), &AppModel::openCodeInstallStateChanged,
                   &AppModel::keepsOpenCodeInstallGuideVisibleChanged,
                   &AppModel::isOpenCodeInstallConfirmationPresentedChanged);
}

std::stop_source AppModel::startBackgroundWork(BackgroundWork work) {
    return m_backgroundWorkers.start(QPointer<AppModel>(this), std::move(work));
}

void AppModel::runBusy(const std::function<void(BusyFinish)>& operation) {
    // A count, so overlapping actions never clear each other's flag.
    ++m_busyActionCount;
    setIsBusy(true);
    auto finished = std::make_shared<bool>(false);
    operation([guard = QPointer<AppModel>(this), finished](std::optional<AppError> error) {
        if (!guard || *finished) {
            return;
        }
        *finished = true;
        if (error) {
            guard->setBannerMessage(userFacingError(*error, guard->m_appLanguage));
        }
        --guard->m_busyActionCount;
        guard->setIsBusy(guard->m_busyActionCount > 0);
        guard->saveSessionList();
    });
}

void AppModel::updateSession(const RecordingSession& session) {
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

QString AppModel::userFacingError(const AppError& error, AppLanguage language) {
    return AppLocalization::localizedError(error, language);
}

QString AppModel::userFacingError(const ChunkedTranscriptionError& error, AppLanguage language) {
    switch (error.kind()) {
    case ChunkedTranscriptionError::Case::failedChunks: {
        QStringList lines;
        for (const auto& line : error.lines()) {
            lines.append(QString::fromStdString(line));
        }
        return AppLocalization::chunksFailed(lines, language);
    }
    case ChunkedTranscriptionError::Case::missingFinalAudio:
        return AppLocalization::fromUtf8(TextCatalog::phrase(AppPhrase::chunkedMissingFinalAudio, language));
    case ChunkedTranscriptionError::Case::emptyTranscript:
        break;
    }
    return AppLocalization::fromUtf8(TextCatalog::phrase(AppPhrase::chunkedEmptyTranscript, language));
}

QString AppModel::storageFailedMessage(const AppError& error, AppLanguage language) {
    const std::string sentence = userFacingError(error, language).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::storageFailed, language, {{"error", sentence}}));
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

} // namespace

LibrarySearchEntry AppModel::librarySearchEntry(const RecordingSession& session, const MemoArtifact* memo,
                                                AppLanguage language) {
    StateTitles titles(language);
    LibrarySearchEntry entry;
    writeSearchTexts(session, memo, titles, entry.searchableText, entry.tags);
    fold(entry);
    return entry;
}

void AppModel::rebuildLibrarySearchIndex() {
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
    StateTitles titles(m_appLanguage);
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
        LibrarySearchText::sortTags(index.tags, m_appLanguage);
    }
    // Moving the map keeps its nodes, so the entries' addresses stay valid.
    m_librarySearchIndex = std::move(index);
    emit librarySearchIndexChanged();
    if (!sameTags) {
        emit libraryTagsChanged();
    }
}

bool AppModel::refreshLibrarySearchEntry(std::size_t place) {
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
    StateTitles titles(m_appLanguage);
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
    emit librarySearchIndexChanged();
    return true;
}

// One keystroke tests the same query and filter against every session: trim and fold each once.
const std::u16string& AppModel::foldedQuery(const QString& query) const {
    if (!m_lastFoldedQuery || m_lastFoldedQuery->first != query) {
        m_lastFoldedQuery.emplace(query, LibrarySearchText::folded(LibrarySearchText::trimmed(query)));
    }
    return m_lastFoldedQuery->second;
}

const std::u16string& AppModel::foldedFilter(const QString& filter) const {
    if (!m_lastFoldedFilter || m_lastFoldedFilter->first != filter) {
        m_lastFoldedFilter.emplace(filter, LibrarySearchText::folded(filter));
    }
    return m_lastFoldedFilter->second;
}

bool AppModel::sessionMatchesLibraryQuery(const RecordingSession& session, const QString& query,
                                          const std::optional<QString>& selectedFilter) const {
    const LibrarySearchEntry* indexed = nullptr;
    // A session of the model's own list is looked up by its place, checked against its id (the
    // list may have changed since the last rebuild); any other by its id.
    const std::less<const RecordingSession*> before;
    if (!m_sessions.empty() && !before(&session, m_sessions.data()) &&
        before(&session, m_sessions.data() + m_sessions.size())) {
        const auto place = static_cast<std::size_t>(&session - m_sessions.data());
        if (place < m_librarySearchEntryAt.size() && m_librarySearchEntryAt[place].first == session.id) {
            indexed = m_librarySearchEntryAt[place].second;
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
        unindexed = librarySearchEntry(session, nullptr, m_appLanguage);
    }
    const LibrarySearchEntry& entry = unindexed ? *unindexed : *indexed;

    const std::u16string& folded = foldedQuery(query);
    if (!folded.empty() && entry.foldedText.find(folded) == std::u16string::npos) {
        return false;
    }
    if (!selectedFilter) {
        return true;
    }
    const std::u16string& tag = foldedFilter(*selectedFilter);
    return std::find(entry.foldedTags.begin(), entry.foldedTags.end(), tag) != entry.foldedTags.end();
}

std::optional<RecordingSession> AppModel::selectedSession() const {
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

void AppModel::select(const std::optional<Uuid>& sessionId) {
    if (playbackSessionID() && playbackSessionID() != sessionId) {
        stopPlayback();
    }
    setSelectedSessionID(sessionId);
    refreshSelectedSidecars();
}

bool AppModel::canDeleteSession(const RecordingSession& session) const {
    if (session.state == ProcessingState::recording) {
        return false;
    }
    return !(isStoppingRecording() && m_selectedSessionID == session.id);
}

void AppModel::deleteSession(const Uuid& sessionId) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found == m_sessions.end() || !canDeleteSession(*found)) {
        return;
    }
    const bool wasSelected = m_selectedSessionID == sessionId;
    m_deletedSessionIDs.insert(sessionId);
    m_memoCache.erase(sessionId);
    if (playbackSessionID() == sessionId) {
        stopPlayback();
    }
    m_recording->chunks().forget(sessionId);
    if (wasSelected) {
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        clearSelectedWaveform();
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
    m_sessionListWriter->removeSessionThenSave(sessionId, std::move(list),
                                               bannerOnFailure(&AppModel::recordingDeletionFailedMessage));
}

QString AppModel::recordingDeletionFailedMessage(const AppError& error, AppLanguage language) {
    return inLanguage(language, "Recording could not be deleted: ", "Não foi possível excluir a gravação: ",
                      "No se pudo eliminar la grabación: ") +
           userFacingError(error, language);
}

void AppModel::loadLibraryMemoMetadata() {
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

void AppModel::warmLibraryMemoMetadata() {
    cancelTask(m_libraryMetadataTask);
    std::stop_source task;
    m_libraryMetadataTask = task;
    std::vector<Uuid> ids;
    ids.reserve(m_sessions.size());
    for (const auto& session : m_sessions) {
        ids.push_back(session.id);
    }
    QThreadPool::globalInstance()->start([ids = std::move(ids), store = m_fileStore, loader = m_memoLoader,
                                          guard = QPointer<AppModel>(this), stop = task.get_token()] {
        std::map<Uuid, MemoArtifact, UuidOrder> memos;
        for (const auto& id : ids) {
            if (stop.stop_requested()) {
                return;
            }
            auto memo = loader(*store, id);
            if (memo && *memo) {
                memos.insert_or_assign(id, std::move(**memo));
            }
        }
        if (stop.stop_requested() || !QCoreApplication::instance()) {
            return;
        }
        // The guard is only read on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, stop, memos = std::move(memos)] {
                if (guard && !stop.stop_requested()) {
                    guard->applyWarmedMemos(memos);
                }
            },
            Qt::QueuedConnection);
    });
}

void AppModel::applyWarmedMemos(const std::map<Uuid, MemoArtifact, UuidOrder>& memos) {
    for (const auto& [id, memo] : memos) {
        if (!m_deletedSessionIDs.contains(id)) {
            m_memoCache.insert_or_assign(id, memo);
        }
    }
    rebuildLibrarySearchIndex();
}

void AppModel::refreshSelectedSidecars() {
    if (!m_selectedSessionID) {
        setCurrentTranscript(std::nullopt);
        setCurrentMemo(std::nullopt);
        setSelectedAudioWaveform({});
        return;
    }
    const Uuid id = *m_selectedSessionID;
    auto transcript = m_fileStore->loadTranscript(id);
    setCurrentTranscript(transcript ? *transcript : std::nullopt);
    auto memo = m_fileStore->loadMemo(id);
    std::optional<MemoArtifact> current = memo ? *memo : std::nullopt;
    if (current) {
        m_memoCache.insert_or_assign(id, *current);
    }
    setCurrentMemo(current);
    rebuildLibrarySearchIndex();
    refreshSelectedWaveform();
}

QString AppModel::storageFolderUnopenedMessage(const QString& folder, AppLanguage language) {
    return inLanguage(language, "No file manager could open the recordings folder. It is at %1.",
                      "Nenhum gerenciador de arquivos conseguiu abrir a pasta das gravações. Ela fica em %1.",
                      "Ningún gestor de archivos pudo abrir la carpeta de grabaciones. Está en %1.")
        .arg(folder);
}

void AppModel::revealLocalStorage() {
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

void AppModel::cancelTask(std::optional<std::stop_source>& task) {
    if (task) {
        task->request_stop();
        task.reset();
    }
}

double AppModel::displayDuration(const RecordingSession& session) const {
    if (session.state == ProcessingState::recording &&
        (m_selectedSessionID == session.id || m_recordingSessionID == session.id)) {
        return std::max(recordingElapsed(), session.duration);
    }
    return session.duration;
}

// ---- Forwarders to the areas ----

void AppModel::refreshSelectedWaveform() {
    m_playback->refreshSelectedWaveform();
}

void AppModel::clearSelectedWaveform() {
    m_playback->clearSelectedWaveform();
}

void AppModel::togglePlayback() {
    m_playback->togglePlayback();
}

void AppModel::seekPlayback(double fraction) {
    m_playback->seekPlayback(fraction);
}

void AppModel::pausePlayback() {
    m_playback->pausePlayback();
}

void AppModel::stopPlayback() {
    m_playback->stopPlayback();
}

QString AppModel::audioPlaybackFailedMessage(const AppError& error, AppLanguage language) {
    return AppPlayback::audioPlaybackFailedMessage(error, language);
}

CapturePermissionState AppModel::currentCapturePermissions() const {
    return m_readiness->currentCapturePermissions();
}

std::vector<AudioInputDevice> AppModel::currentAudioInputs(AppLanguage language) const {
    return m_readiness->currentAudioInputs(language);
}

void AppModel::refreshAudioInputs() {
    m_readiness->refreshAudioInputs();
}

void AppModel::refreshPermissions() {
    m_readiness->refreshPermissions();
}

void AppModel::startPermissionActivationObserver() {
    m_readiness->startPermissionActivationObserver();
}

void AppModel::refreshRuntimeReadiness() {
    m_readiness->refreshRuntimeReadiness();
}

bool AppModel::hasRequiredAudioInput(SourceMode mode) const {
    return m_readiness->hasRequiredAudioInput(mode);
}

bool AppModel::canRecordWithCurrentSetup() const {
    return m_readiness->canRecordWithCurrentSetup();
}

void AppModel::requestMicrophoneAccess(std::optional<QRect> sourceFrameInScreen) {
    m_readiness->requestMicrophoneAccess(sourceFrameInScreen);
}

void AppModel::requestScreenRecordingAccess(std::optional<QRect> sourceFrameInScreen) {
    m_readiness->requestScreenRecordingAccess(sourceFrameInScreen);
}

CodexReadiness AppModel::codexReadinessWithTimeout(CodexMemoService& service, AppLanguage language,
                                                   std::stop_token stop) {
    return AppReadiness::codexReadinessWithTimeout(service, language, std::move(stop));
}

OpenCodeReadiness AppModel::openCodeReadinessWithTimeout(OpenCodeMemoService& service, AppLanguage language,
                                                         std::stop_token stop,
                                                         std::chrono::milliseconds limit) {
    return AppReadiness::openCodeReadinessWithTimeout(service, language, std::move(stop), limit);
}

bool AppModel::isWhisperModelCached(const std::string& modelName) {
    return AppReadiness::isWhisperModelCached(modelName);
}

bool AppModel::isSpeakerModelCached() {
    return AppReadiness::isSpeakerModelCached();
}

std::filesystem::path AppModel::huggingFaceModelRepoCache(std::string_view repositoryId) {
    return AppReadiness::huggingFaceModelRepoCache(repositoryId);
}

QString AppModel::speechModelDownloadMessage(double progress, AppLanguage language) {
    return AppSpeechModel::downloadMessage(progress, language);
}

AppModel::SpeechModelDownloadObserver AppModel::speechModelDownloadObserver() {
    return m_speechModel->downloadObserver();
}

// ---- The recording gates ----

bool AppModel::canStartRecording() const {
    if (m_isBusy || isStoppingRecording() || m_recordingSessionID) {
        return false;
    }
    if (!m_selectedSessionID) {
        return true;
    }
    const auto selected = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const RecordingSession& s) {
        return s.id == *m_selectedSessionID;
    });
    return selected == m_sessions.end() || selected->state != ProcessingState::recording;
}

bool AppModel::canStopRecording() const {
    return m_recordingSessionID.has_value() && !isStoppingRecording();
}

void AppModel::setRecordingSessionID(const std::optional<vz::Uuid>& value) {
    assign(m_recordingSessionID, value, &AppModel::recordingSessionIDChanged);
}

void AppModel::setSessions(const std::vector<vz::RecordingSession>& value) {
    assign(m_sessions, value, &AppModel::sessionsChanged);
}

void AppModel::replaceSessions(std::vector<vz::RecordingSession>&& value) {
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

void AppModel::setSelectedSessionID(const std::optional<vz::Uuid>& value) {
    assign(m_selectedSessionID, value, &AppModel::selectedSessionIDChanged);
}

void AppModel::setIsBusy(bool value) {
    assign(m_isBusy, value, &AppModel::isBusyChanged);
}

void AppModel::setBannerMessage(const std::optional<QString>& value) {
    assign(m_bannerMessage, value, &AppModel::bannerMessageChanged);
}

void AppModel::setCurrentTranscript(const std::optional<vz::TranscriptDocument>& value) {
    assign(m_currentTranscript, value, &AppModel::currentTranscriptChanged);
}

void AppModel::setCurrentMemo(const std::optional<vz::MemoArtifact>& value) {
    assign(m_currentMemo, value, &AppModel::currentMemoChanged);
}

void AppModel::setAudioInputs(const std::vector<vz::AudioInputDevice>& value) {
    m_readiness->setAudioInputs(value);
}

void AppModel::setSelectedMicrophoneID(const QString& value) {
    m_readiness->setSelectedMicrophoneID(value);
}

void AppModel::setSelectedSourceMode(vz::SourceMode value) {
    m_readiness->setSelectedSourceMode(value);
}

void AppModel::setCapturePermissions(const vz::CapturePermissionState& value) {
    m_readiness->setCapturePermissions(value);
}

void AppModel::setShowPermissionGuide(bool value) {
    m_readiness->setShowPermissionGuide(value);
}

void AppModel::setSelectedAudioWaveform(const std::vector<double>& value) {
    m_playback->setSelectedAudioWaveform(value);
}

void AppModel::setPlaybackSessionID(const std::optional<vz::Uuid>& value) {
    m_playback->setPlaybackSessionID(value);
}

void AppModel::setPlaybackCurrentTime(double value) {
    m_playback->setPlaybackCurrentTime(value);
}

void AppModel::setPlaybackDuration(double value) {
    m_playback->setPlaybackDuration(value);
}

void AppModel::setIsPlaybackActive(bool value) {
    m_playback->setIsPlaybackActive(value);
}

void AppModel::setRuntimeReadiness(const vz::RuntimeReadinessSnapshot& value) {
    m_readiness->setRuntimeReadiness(value);
}

void AppModel::setSpeechModelDownloadProgress(const std::optional<double>& value) {
    m_speechModel->setSpeechModelDownloadProgress(value);
}
} // namespace vz
