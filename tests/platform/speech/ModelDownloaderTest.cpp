/*
 * Tests ModelDownloader::download and SpeechModelStore against a LoopbackHttpServer whose routes
 * can cut a transfer, stall, ignore Range, or answer with an error status. A download that fails
 * part way leaves a ".part" file beside the destination, and a later call resumes it with an
 * open-ended Range request. The tests check that only a whole, verified file reaches the
 * destination, that a refused file leaves neither the destination nor the part behind, and that a
 * stop or a cut keeps the part. The fixture builds one tiny Whisper model per suite and shares its
 * bytes across tests. The store tests point HOME and XDG_CONFIG_HOME at a temporary folder and,
 * where they download, point the hub URL variable at the loopback server.
 */
#include "platform/speech/ModelDownloader.h"
#include "platform/speech/SpeechModelStore.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "support/TinyWhisperModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::LoopbackHttpServer;

class ModelDownloaderTest : public ::testing::Test {
protected:
    // The model is written to a temporary folder and its bytes are read into memory once for the
    // whole suite, kept through a static pointer.
    static void SetUpTestSuite() {
        test::TempDir dir;
        ASSERT_TRUE(test::writeTinyWhisperModel(dir / "tiny.bin"));
        s_model = new std::string(test::readFile(dir / "tiny.bin"));
    }
    // Frees the shared bytes; model() must not be called after this.
    static void TearDownTestSuite() {
        delete s_model;
        s_model = nullptr;
    }
    static const std::string& model() { return *s_model; }

    std::filesystem::path destination() const { return m_dir / "cache/model.bin"; }
    // The part file sits beside the destination with ".part" appended, and the tests check for it
    // there.
    std::filesystem::path partial() const { return m_dir / "cache/model.bin.part"; }

    static inline std::string* s_model = nullptr;
    test::TempDir m_dir;
    // Each test gets its own temporary folder and server, so recorded requests and routes never
    // leak between tests.
    LoopbackHttpServer m_server;
};

TEST_F(ModelDownloaderTest, fetchesAWholeModelWithProgressAndNoLeftovers) {
    m_server.setRoute("/m.bin", {.body = model()});
    // Each report is a pair of bytes received so far and the total, if one is known.
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> reports;
    auto result = ModelDownloader::download(m_server.baseUrl() + "/m.bin", destination(), {},
                                            [&](std::int64_t received, std::optional<std::int64_t> total) {
                                                reports.emplace_back(received, total);
                                            });
    ASSERT_TRUE(result.has_value()) << result.error().description();
    EXPECT_EQ(test::readFile(destination()), model());
    EXPECT_FALSE(std::filesystem::exists(partial()));
    ASSERT_FALSE(reports.empty());
    // The last report carries the full model size both as received and as total.
    EXPECT_EQ(reports.back().first, static_cast<std::int64_t>(model().size()));
    EXPECT_EQ(reports.back().second, static_cast<std::int64_t>(model().size()));
    // Received counts never go backwards between reports.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    }
}

TEST_F(ModelDownloaderTest, resumesWhereACutConnectionStopped) {
    const std::size_t cut = 3 * 1024 * 1024;
    m_server.setRoute("/m.bin", {.body = model(), .cutAfterBytes = cut});
    ASSERT_TRUE(ModelDownloader::download(m_server.baseUrl() + "/m.bin", destination(), {}).has_value());
    EXPECT_EQ(test::readFile(destination()), model());
    const auto requests = m_server.requests();
    // Exactly two requests: the first has no Range, and the second asks for the open-ended range
    // starting at the cut.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, std::nullopt);
    EXPECT_EQ(requests[1].range, std::to_string(cut) + "-");
}

TEST_F(ModelDownloaderTest, aLaterCallResumesThePartLeftByAFailedOne) {
    const std::size_t cut = 1024 * 1024;
    m_server.setRoute("/m.bin", {.body = model(), .cutAfterBytes = cut});
    auto first =
        ModelDownloader::download(m_server.baseUrl() + "/m.bin", destination(), {}, {}, {}, /*attempts=*/1);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().kind(), SpeechEngineError::Case::downloadFailed);
    EXPECT_FALSE(std::filesystem::exists(destination()));
    // The failed call leaves a part holding exactly the bytes received before the cut.
    EXPECT_EQ(std::filesystem::file_size(partial()), cut);

    ASSERT_TRUE(
        ModelDownloader::download(m_server.baseUrl() + "/m.bin", destination(), {}, {}, {}, 1).has_value());
    EXPECT_EQ(test::readFile(destination()), model());
    // The second call resumes from the part rather than starting again.
    EXPECT_EQ(m_server.requests().back().range, std::to_string(cut) + "-");
}

TEST_F(ModelDownloaderTest, startsOverWhenTheServerIgnoresTheRange) {
    // The stale part does not match the model; since the server ignores Range, the result can only
    // be right if those bytes are thrown away.
    test::writeFile(partial(), "stale bytes of some other file");
    m_server.setRoute("/m.bin", {.body = model(), .honourRange = false});
    ASSERT_TRUE(ModelDownloader::download(m_server.baseUrl() + "/m.bin", destination(), {}).has_value());
    EXPECT_EQ(test::readFile(destination()), model());
}

TEST_F(ModelDownloaderTest, refusesFilesThatAreNotAWholeModel) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Route route;
        ModelDownloader::Expectation expectation;
        SpeechEngineError::Case expected;
        // The most the client may have taken in before it cut the transfer off.
        std::optional<std::int64_t> receivedAtMost = std::nullopt;
    };
    const auto modelSize = static_cast<std::int64_t>(model().size());
    // For a body that runs on past its size, the server stalls 4 MiB past the model, so the client
    // must stop at the expected size or it hangs at the stall.
    const std::vector<Case> cases = {
        {"truncated file",
         {.body = model().substr(0, model().size() / 2)},
         {},
         SpeechEngineError::Case::invalidModelFile},
        {"cut in its last tensor",
         {.body = model().substr(0, model().size() - 10)},
         {},
         SpeechEngineError::Case::invalidModelFile},
        {"a web page", {.body = "<html>Not here</html>"}, {}, SpeechEngineError::Case::invalidModelFile},
        {"wrong size", {.body = model()}, {.sizeBytes = 12345}, SpeechEngineError::Case::invalidModelFile},
        {"wrong SHA-256",
         {.body = model()},
         {.sha256Hex = std::string(64, '0')},
         SpeechEngineError::Case::invalidModelFile},
        {"not found", {.status = 404}, {}, SpeechEngineError::Case::downloadFailed},
        {"larger than the expected size",
         {.body = model()},
         {.sizeBytes = modelSize / 4},
         SpeechEngineError::Case::invalidModelFile,
         modelSize / 4},
        {"larger than the cap with no size known",
         {.body = model()},
         {.maxSizeBytes = 1 << 20},
         SpeechEngineError::Case::invalidModelFile,
         1 << 20},
        {"a body that runs on past its size",
         {.body = model() + std::string(8 << 20, 'x'), .stallAfterBytes = model().size() + (4 << 20)},
         {.sizeBytes = modelSize},
         SpeechEngineError::Case::invalidModelFile,
         modelSize},
    };
    for (const auto& c : cases) {
        // Spaces become dashes, so "not found" is served at "/not-found" and each case has a route
        // of its own.
        const std::string path = "/" + std::string(c.name);
        std::string urlPath;
        for (char ch : path) {
            urlPath += ch == ' ' ? '-' : ch;
        }
        m_server.setRoute(urlPath, c.route);
        std::int64_t received = 0;
        auto result = ModelDownloader::download(
            m_server.baseUrl() + urlPath, destination(), c.expectation,
            [&](std::int64_t bytes, std::optional<std::int64_t>) { received = std::max(received, bytes); },
            {}, 1);
        ASSERT_FALSE(result.has_value()) << c.name;
        if (c.receivedAtMost) {
            EXPECT_LE(received, *c.receivedAtMost) << c.name;
        }
        EXPECT_EQ(result.error().kind(), c.expected) << c.name << ": " << result.error().description();
        EXPECT_FALSE(std::filesystem::exists(destination())) << c.name;
        // A refused file also loses its part; after a download failure such as the 404, the part
        // is not checked.
        if (c.expected == SpeechEngineError::Case::invalidModelFile) {
            EXPECT_FALSE(std::filesystem::exists(partial()))
                << c.name << ": a refused file must not be resumed";
        }
    }
}

TEST_F(ModelDownloaderTest, aStopFromAnotherThreadEndsAStalledTransferAndKeepsItsPart) {
    // The server stalls after 64 KiB, so the transfer hangs with some data already received.
    m_server.setRoute("/m.bin", {.body = model(), .stallAfterBytes = 64 * 1024});
    std::latch receiving(1);
    std::atomic<bool> noted{false};
    std::stop_source stop;
    std::expected<void, SpeechEngineError> result;
    std::chrono::steady_clock::time_point asked;
    std::jthread transfer([&] {
        result = ModelDownloader::download(
            m_server.baseUrl() + "/m.bin", destination(), {},
            [&](std::int64_t bytes, std::optional<std::int64_t>) {
                // The exchange lets only the first report with bytes count the latch down, since
                // its count is 1.
                if (bytes > 0 && !noted.exchange(true)) {
                    receiving.count_down();
                }
            },
            stop.get_token());
    });
    // The stop is requested only once data has arrived, so the transfer is stalled rather than
    // still connecting.
    receiving.wait();
    asked = std::chrono::steady_clock::now();
    stop.request_stop();
    transfer.join();
    // Room for a loaded machine; the stalled transfer alone would hold for a minute before the
    // downloader's own stall rule ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), SpeechEngineError::Case::cancelled);
    EXPECT_FALSE(std::filesystem::exists(destination()));
    // A cancelled transfer keeps the bytes it has, unlike a refused file.
    EXPECT_GT(std::filesystem::file_size(partial()), 0u) << "kept for the next attempt to resume";
}

TEST_F(ModelDownloaderTest, acceptsAMatchingDigestAndSize) {
    m_server.setRoute("/m.bin", {.body = model()});
    ModelDownloader::Expectation expectation;
    expectation.sizeBytes = static_cast<std::int64_t>(model().size());
    // SHA-256 of the model bytes, computed here with the shell's tool so the test does not
    // trust the code under test.
    test::writeFile(m_dir / "reference.bin", model());
    // sha256sum prints the hex digest before the file name, so reading 64 characters takes the
    // digest alone.
    const std::string command = "sha256sum '" + (m_dir / "reference.bin").string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zero-initialised with room for 64 characters, so the array stays terminated after the read.
    char digest[65] = {};
    ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
    ::pclose(pipe);
    expectation.sha256Hex = digest;
    auto result = ModelDownloader::download(m_server.baseUrl() + "/m.bin", destination(), expectation);
    ASSERT_TRUE(result.has_value()) << result.error().description();
}

class SpeechModelStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME and XDG_CONFIG_HOME point at the temporary home, and the hub variable is cleared so
        // each test starts from the default hub.
        setenv("HOME", m_home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        unsetenv(SpeechModelStore::kHubUrlVariable);
    }
    test::TempDir m_home;
};

TEST_F(SpeechModelStoreTest, documentsFolderComesFromUserDirsOrDefaultsToDocumentsInHome) {
    // With no user-dirs.dirs file, the documents folder is Documents under the home folder.
    EXPECT_EQ(SpeechModelStore::documentsFolder(), m_home.path() / "Documents");
    test::writeFile(m_home / ".config/user-dirs.dirs",
                    "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(SpeechModelStore::documentsFolder(), m_home.path() / "Dokumente");
    test::writeFile(m_home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n");
    EXPECT_EQ(SpeechModelStore::documentsFolder(), std::filesystem::path("/srv/papers"));
    // A documents folder equal to the home folder itself falls back to Documents under home.
    test::writeFile(m_home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME\"\n");
    EXPECT_EQ(SpeechModelStore::documentsFolder(), m_home.path() / "Documents");
}

TEST_F(SpeechModelStoreTest, modelsLiveInAFolderNamedAfterTheModelUnderTheHubCache) {
    const auto store = SpeechModelStore::standard();
    EXPECT_EQ(
        store.whisperModelPath("large-v3-v20240930_626MB"),
        m_home.path() /
            "Documents/huggingface/models/ggerganov/whisper.cpp/openai_whisper-large-v3-v20240930_626MB/"
            "ggml-large-v3-turbo-q5_0.bin");
    EXPECT_EQ(store.diarizerRepositoryFolder(),
              m_home.path() / "Documents/huggingface/models/vuzadadoze/speaker-diarization");
    // A model name the store does not know gives modelUnavailable.
    auto unknown = store.ensureWhisperModel("tiny-unknown");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), SpeechEngineError::Case::modelUnavailable);
}

TEST_F(SpeechModelStoreTest, aCutDownloadLeavesNoModelFolderBehind) {
    LoopbackHttpServer server;
    const std::string path = "/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin";
    // Ten cut requests mean every attempt the store makes is cut after 1000 bytes.
    server.setRoute(path, {.body = std::string(4096, 'x'), .cutAfterBytes = 1000, .cutRequests = 10});
    setenv(SpeechModelStore::kHubUrlVariable, server.baseUrl().c_str(), 1);
    const auto store = SpeechModelStore::standard();
    auto result = store.ensureWhisperModel("large-v3-v20240930_626MB");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), SpeechEngineError::Case::downloadFailed);
    EXPECT_FALSE(std::filesystem::exists(store.whisperModelPath("large-v3-v20240930_626MB")->parent_path()));
    // The .downloads folder in the recogniser repository's cache stays in place even though the
    // model folder does not.
    EXPECT_TRUE(std::filesystem::exists(store.repositoryCache(SpeechModelStore::kRecogniserRepository) /
                                        ".downloads"));
}

TEST_F(SpeechModelStoreTest, fetchesFromTheConfiguredHubAndChecksThePinnedDigest) {
    LoopbackHttpServer server;
    const std::string path = "/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin";
    test::TempDir dir;
    ASSERT_TRUE(test::writeTinyWhisperModel(dir / "tiny.bin"));
    server.setRoute(path, {.body = test::readFile(dir / "tiny.bin")});
    // The base URL ends in a slash, yet the request path checked below has no doubled slash.
    setenv(SpeechModelStore::kHubUrlVariable, (server.baseUrl() + "/").c_str(), 1);
    auto result = SpeechModelStore::standard().ensureWhisperModel("large-v3-v20240930_626MB");
    // The small test model is not the published one, so the pinned digest turns it away.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), SpeechEngineError::Case::invalidModelFile);
    const auto modelFolder =
        SpeechModelStore::standard().whisperModelPath("large-v3-v20240930_626MB")->parent_path();
    EXPECT_FALSE(std::filesystem::exists(modelFolder)) << "no model folder before a whole file is there";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, path);

    // A file already in the cache is used as it is, without asking the hub.
    const auto cached = *SpeechModelStore::standard().whisperModelPath("large-v3-v20240930_626MB");
    test::writeFile(cached, test::readFile(dir / "tiny.bin"));
    // The cached file is returned as it is, even though it is the tiny model that the pinned
    // digest refused above, and the hub gets no new request.
    EXPECT_EQ(SpeechModelStore::standard().ensureWhisperModel("large-v3-v20240930_626MB"), cached);
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
