#pragma once

#include "platform/speech/ModelDownloader.h"
#include "platform/speech/SpeechEngineError.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vz {

// Where the speech models live: a model-hub style cache under the user's Documents folder,
// "huggingface/models/<organisation>/<repository>/...". The recogniser's files sit in a folder
// named after the model, the diarizer's parameters in its own repository folder.
class SpeechModelStore {
public:
    static constexpr std::string_view kRecogniserRepository = "ggerganov/whisper.cpp";
    static constexpr std::string_view kDiarizerRepository = "vuzadadoze/speaker-diarization";
    static constexpr const char* kHubUrlVariable = "VZ_MODEL_HUB_URL";
    static constexpr std::string_view kDefaultHubUrl = "https://huggingface.co";

    // What the cache knows about one recogniser model name.
    struct WhisperModel {
        std::string folderName; // "openai_whisper-<model name>"
        std::string fileName;   // the ggml file in the hub repository
        ModelDownloader::Expectation expectation;
    };

    SpeechModelStore(std::filesystem::path documentsFolder, std::string hubBaseUrl);

    // The user's Documents folder and the hub address (overridable through VZ_MODEL_HUB_URL).
    static SpeechModelStore standard();
    // XDG_DOCUMENTS_DIR from user-dirs.dirs when set, else ~/Documents.
    static std::filesystem::path documentsFolder();

    std::filesystem::path repositoryCache(std::string_view repositoryId) const;
    std::filesystem::path diarizerRepositoryFolder() const { return repositoryCache(kDiarizerRepository); }

    static std::optional<WhisperModel> whisperModel(const std::string& modelName);
    std::optional<std::filesystem::path> whisperModelPath(const std::string& modelName) const;
    std::string downloadUrl(const WhisperModel& model) const;

    // The cached model file, downloaded first when it is not there yet.
    std::expected<std::filesystem::path, SpeechEngineError>
    ensureWhisperModel(const std::string& modelName, const ModelDownloader::Progress& progress = {},
                       std::stop_token stop = {}) const;

private:
    std::filesystem::path m_documents;
    std::string m_hubBaseUrl;
};

} // namespace vz
