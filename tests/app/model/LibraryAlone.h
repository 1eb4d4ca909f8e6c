#pragma once

#include "app/model/AppLibrary.h"
#include "app/model/SessionListWriter.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include "AreaServices.h"

#include <QCoreApplication>
#include <QList>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// The library built alone on a private folder: a host that stands in for the model and keeps the
// banners it is given and what the library asked of playback and the recording road, and a
// stopping flag the test sets. The folders it opens without a file manager are kept too, never
// opened on the desktop. The test writes the library's files into `root` before start(),
// which opens the library as the model does at start.
struct LibraryAlone : AreaServices {
    class Host final : public AppLibrary::Host {
    public:
        explicit Host(LibraryAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        std::optional<Uuid> playbackSessionID() const override { return m_owner.playbackSessionID; }
        void stopPlayback() override {
            ++m_owner.playbackStops;
            m_owner.playbackSessionID.reset();
        }
        void clearWaveform() override { ++m_owner.waveformClears; }
        void refreshWaveform() override { ++m_owner.waveformRefreshes; }
        bool isStoppingRecording() const override { return m_owner.isStoppingRecording; }
        void forgetChunks(const Uuid& sessionId) override { m_owner.forgottenChunks.push_back(sessionId); }

    private:
        LibraryAlone& m_owner;
    };

    std::filesystem::path root = dir / "library";
    AppLanguage language;
    DateTime now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + std::chrono::hours(5);
    std::vector<QString> banners;
    std::optional<Uuid> playbackSessionID;
    int playbackStops = 0;
    int waveformClears = 0;
    int waveformRefreshes = 0;
    bool isStoppingRecording = false;
    std::vector<Uuid> forgottenChunks;
    QList<QUrl> openedFolders;
    // How each memo is read, from any thread; the store's own read when none. Set before start().
    LibraryDependencies::MemoLoader memoLoader;
    std::unique_ptr<SessionListWriter> writer;
    std::unique_ptr<AppLibrary> library;

    explicit LibraryAlone(const std::vector<std::string>& languages = {"en-US"})
        : AreaServices("vz-library"), language(preferredAppLanguage(languages)),
          writer(std::make_unique<SessionListWriter>(store)) {
        LibraryDependencies dependencies;
        dependencies.folderOpener = [this](const QUrl& url) { openedFolders.append(url); };
        dependencies.memoLoader = [this](FileStore& from, const Uuid& id) {
            return memoLoader ? memoLoader(from, id) : from.loadMemo(id);
        };
        library = std::make_unique<AppLibrary>(
            std::make_unique<Host>(*this), language, [this] { return now; }, store, *writer, dependencies);
    }

    ~LibraryAlone() {
        library.reset();
        writer.reset();
    }

    // Opens the library as the model does: the list, the newest session selected, its files read
    // and every memo read for the search.
    void start() {
        library->loadLibrary();
        const auto& sessions = library->sessions();
        library->setSelectedSessionID(sessions.empty() ? std::nullopt
                                                       : std::optional<Uuid>(sessions.front().id));
        library->refreshSelectedSidecars();
        library->warmLibraryMemoMetadata();
    }

    // Waits until every read of the selection's files asked for so far has come back.
    bool selectionSettled() const {
        return waitUntil([&] { return !library->isLoadingSelection(); });
    }
    // Waits until the start's reads (the selection's files, every memo) have come back.
    bool startUpReadsSettled() const {
        return waitUntil([&] { return !library->isLoadingSelection() && !library->isWarmingMemos(); });
    }
    // Waits until every save of the list asked for so far is on disk.
    void flushSessionSaves() { writer->flush(); }

    LibraryAlone(const LibraryAlone&) = delete;
    LibraryAlone& operator=(const LibraryAlone&) = delete;
};

// Waits until every memo read of the library, stopped ones too, has ended and what it sent back to
// the main thread has run: a check made after this sees all that work was ever going to do.
inline bool backgroundReadsSettled(const AppLibrary& library) {
    return waitUntil([&] { return !library.isWarmingMemos(); }, std::chrono::seconds(30)) &&
           drainPostedEvents();
}

} // namespace vz::test
