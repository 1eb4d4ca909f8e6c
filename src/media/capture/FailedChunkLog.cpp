/*
 * Keeps one failed-chunk record per index under a mutex: record overwrites the entry with a
 * matching index in place or appends a new one, and all returns a sorted copy.
 */
#include "media/capture/FailedChunkLog.h"

#include <algorithm>

namespace vz {

void FailedChunkLog::record(FailedChunk chunk) {
    std::lock_guard lock(m_mutex);
    auto same =
        std::find_if(m_chunks.begin(), m_chunks.end(), [&](const auto& c) { return c.index == chunk.index; });
    if (same != m_chunks.end()) {
        *same = std::move(chunk);
    } else {
        m_chunks.push_back(std::move(chunk));
    }
}

std::vector<FailedChunk> FailedChunkLog::all() const {
    std::lock_guard lock(m_mutex);
    // The copy is taken and sorted under the lock, so callers never see the stored vector.
    auto chunks = m_chunks;
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    return chunks;
}

} // namespace vz
