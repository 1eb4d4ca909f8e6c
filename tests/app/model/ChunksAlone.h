#pragma once

#include "app/model/AppChunkTranscription.h"
#include "media/speech/SpeechProcessing.h"

#include "LibraryAlone.h"

#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// The chunk transcription built alone over a library built alone: the speech service is the one
// the test hands in, and the chunk files go into the library's folder. Started as the model starts
// the library.
struct ChunksAlone {
    LibraryAlone library;
    std::unique_ptr<AppChunkTranscription> chunks;

    explicit ChunksAlone(std::shared_ptr<SpeechProcessing> speech,
                         const std::vector<std::string>& languages = {"en-US"})
        : library(languages) {
        chunks = std::make_unique<AppChunkTranscription>(*library.library, library.language, library.store,
                                                         std::move(speech));
        library.start();
    }

    ~ChunksAlone() { chunks.reset(); }

    ChunksAlone(const ChunksAlone&) = delete;
    ChunksAlone& operator=(const ChunksAlone&) = delete;
};

} // namespace vz::test
