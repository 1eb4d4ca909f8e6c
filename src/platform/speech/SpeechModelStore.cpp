/*
 * Locates the speech-model cache under the user's Documents folder and fetches the recogniser
 * model into it on demand. The Documents folder comes from the home folder plus XDG_DOCUMENTS_DIR
 * in user-dirs.dirs, falling back to ~/Documents. whisperModel maps the one known model name to a
 * folder, file and digest. whisperModelPath and downloadUrl build the cache path and the hub
 * address from that. ensureWhisperModel returns the cached file, or hands both to ModelDownloader
 * when the file is missing.
 */
#include "platform/speech/SpeechModelStore.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vz {
namespace {

// A HOME that is set and non-empty wins. Otherwise the password entry of the real user id is used,
// and "/" is the last resort.
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    // Holds the strings of the password entry. If it is too small, getpwuid_r returns non-zero and
    // the function falls through to "/".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a double-quoted path, "$HOME/..." or absolute.
std::optional<std::filesystem::path> userDirsDocuments(const std::filesystem::path& home) {
    std::filesystem::path config;
    // XDG_CONFIG_HOME counts only when it is absolute. Unset, empty or relative values fall back
    // to ~/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        config = home / ".config";
    }
    // A missing file leaves the stream failed, so the loop never runs and the result is nullopt.
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        // Leading blanks are allowed. Lines whose first non-blank text is not the key, comments
        // included, are skipped.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        // Only double-quoted values are taken. For example, "$HOME/Docs" gives home/Docs. A
        // malformed line is skipped and scanning goes on with later lines.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            continue;
        }
        value = value.substr(1, value.size() - 2);
        std::filesystem::path path;
        if (value.starts_with("$HOME/")) {
            path = home / value.substr(6);
        } else if (value == "$HOME") {
            continue; // user-dirs convention: a folder equal to home means "not set"
        } else if (value.starts_with("/")) {
            path = value;
        } else {
            // Relative paths and other variables are ignored.
            continue;
        }
        // The first acceptable line wins.
        return path;
    }
    return std::nullopt;
}

} // namespace

// Trailing slashes are trimmed so that the "/" join in downloadUrl never doubles. A base ending in
// "//" loses both.
SpeechModelStore::SpeechModelStore(std::filesystem::path documentsFolder, std::string hubBaseUrl)
    : m_documents(std::move(documentsFolder)), m_hubBaseUrl(std::move(hubBaseUrl)) {
    while (!m_hubBaseUrl.empty() && m_hubBaseUrl.back() == '/') {
        m_hubBaseUrl.pop_back();
    }
}

SpeechModelStore SpeechModelStore::standard() {
    const char* hub = std::getenv(kHubUrlVariable);
    // An empty VZ_MODEL_HUB_URL counts as unset.
    return SpeechModelStore(documentsFolder(), hub && *hub ? std::string(hub) : std::string(kDefaultHubUrl));
}

std::filesystem::path SpeechModelStore::documentsFolder() {
    const auto home = homeFolder();
    return userDirsDocuments(home).value_or(home / "Documents");
}

std::filesystem::path SpeechModelStore::repositoryCache(std::string_view repositoryId) const {
    // An id of the form "org/repo" becomes two nested folders under huggingface/models.
    return m_documents / "huggingface" / "models" / std::filesystem::path(repositoryId);
}

std::optional<SpeechModelStore::WhisperModel> SpeechModelStore::whisperModel(const std::string& modelName) {
    // The application's one model: Whisper large-v3-turbo, quantised to q5_0 for whisper.cpp.
    // Its publisher gives a SHA-1 for it; that is pinned, with the whole-file structure check.
    if (modelName == "large-v3-v20240930_626MB") {
        WhisperModel model;
        model.folderName = "openai_whisper-" + modelName;
        model.fileName = "ggml-large-v3-turbo-q5_0.bin";
        model.expectation.sha1Hex = "e050f7970618a659205450ad97eb95a18d69c9ee";
        return model;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> SpeechModelStore::whisperModelPath(const std::string& modelName) const {
    auto model = whisperModel(modelName);
    if (!model) {
        return std::nullopt;
    }
    return repositoryCache(kRecogniserRepository) / model->folderName / model->fileName;
}

std::string SpeechModelStore::downloadUrl(const WhisperModel& model) const {
    return m_hubBaseUrl + "/" + std::string(kRecogniserRepository) + "/resolve/main/" + model.fileName;
}

std::expected<std::filesystem::path, SpeechEngineError>
SpeechModelStore::ensureWhisperModel(const std::string& modelName, const ModelDownloader::Progress& progress,
                                     std::stop_token stop) const {
    auto model = whisperModel(modelName);
    if (!model) {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::modelUnavailable, "unknown model " + modelName));
    }
    // Cannot be empty here, because the same name resolved just above.
    const auto path = *whisperModelPath(modelName);
    std::error_code error;
    // An existing regular file is returned without checking its digest again. The error_code
    // overload makes a failed status query count as absent rather than throw.
    if (std::filesystem::is_regular_file(path, error)) {
        return path;
    }
    // The part file waits in a hidden folder of the repository, so the model's own folder (which
    // the readiness check looks for) only appears once the file is whole.
    const auto partial = repositoryCache(kRecogniserRepository) / ".downloads" / (model->fileName + ".part");
    // The downloader gets the final path, the digest expectation, progress and stop. Its error is
    // passed through unchanged.
    if (auto fetched = ModelDownloader::download(downloadUrl(*model), path, model->expectation, progress,
                                                 stop, 3, partial);
        !fetched) {
        return std::unexpected(fetched.error());
    }
    return path;
}

} // namespace vz
