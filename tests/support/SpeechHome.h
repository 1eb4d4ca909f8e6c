#pragma once

#include "platform/speech/SpeechModelStore.h"
#include "support/TempDir.h"
#include "support/TinyWhisperModel.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vz::test {

// The application's speech model name; its cache path is where the real engines look for it.
inline const std::string kSpeechModelName = "large-v3-v20240930_626MB";

// Makes `home` the process's home for the real speech engines: HOME and the configuration under it,
// English, no model hub within reach (nothing may be fetched from the network), and the generated
// model already in the model cache. False when the model could not be written.
inline bool useSpeechHome(const TempDir& home) {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv(SpeechModelStore::kHubUrlVariable, "http://127.0.0.1:9", 1);
    const auto modelPath = *SpeechModelStore::standard().whisperModelPath(kSpeechModelName);
    std::error_code error;
    std::filesystem::create_directories(modelPath.parent_path(), error);
    return writeTinyWhisperModel(modelPath);
}

} // namespace vz::test
