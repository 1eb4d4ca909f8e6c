#pragma once

#include "media/capture/FailedChunk.h"

#include <mutex>
#include <vector>

namespace vz {

// The chunks of one recording that could not be completed, gathered from the audio thread and
// the post-processing tasks. One record per index: a later report of the same index replaces
// the earlier one.
class FailedChunkLog {
public:
    void record(FailedChunk chunk);
    // By index ascending.
    std::vector<FailedChunk> all() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FailedChunk> m_chunks;
};

} // namespace vz
