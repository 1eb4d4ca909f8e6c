#pragma once

#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeechEngineError.h"

#include <expected>
#include <filesystem>

namespace vz {

// The diarizer's parameter files: one `config.json` in each of the three folders of its cache
// repository, written with the defaults when missing and read back on every load. Every key has a
// range the engine's arithmetic can live with (sizes, loop counts, conversions to integers,
// divisions); a value outside it, of the wrong type or not a number stops the load with an error
// naming the file, the key and the range. A key a file lacks keeps its default; a file that exists
// but cannot be read is reported, never replaced.
class DiarizerParameterFiles {
public:
    static std::expected<SpeakerDiarizationEngine::Parameters, SpeechEngineError>
    read(const std::filesystem::path& repositoryFolder);
};

} // namespace vz
