#pragma once

#include <string>

namespace vz {

// Whether the speech models are already on disk.
struct SpeechModelReadiness {
    std::string whisperModelName;
    bool isWhisperModelCached = false;
    bool isSpeakerModelCached = false;

    friend bool operator==(const SpeechModelReadiness&, const SpeechModelReadiness&) = default;
};

} // namespace vz
