#pragma once

#include "core/records/RecordedAudioChunk.h"

#include <mutex>
#include <vector>

namespace vz {

// Gathers the finished chunks of one recording. Post-processing tasks upsert from their own
// threads while the stop reads the list; each call sees the list either before or after another
// call, never in between.
class RecordedChunkCollector {
public:
    // Replaces, in place, the first chunk with the same index, or appends the chunk.
    void upsert(RecordedAudioChunk chunk);

    // The chunks sorted by index (stable: the order of insertion among equal indices is kept).
    std::vector<RecordedAudioChunk> all() const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedAudioChunk> m_chunks;
};

} // namespace vz
