/*
 * Gathers finished chunks under a mutex: upsert replaces the entry with a matching index in place
 * or appends, and all returns a copy sorted by index.
 */
#include "media/capture/RecordedChunkCollector.h"

#include <algorithm>

namespace vz {

void RecordedChunkCollector::upsert(RecordedAudioChunk chunk) {
    std::lock_guard lock(m_mutex);
    const auto existing = std::find_if(m_chunks.begin(), m_chunks.end(), [&](const RecordedAudioChunk& held) {
        return held.index == chunk.index;
    });
    if (existing != m_chunks.end()) {
        *existing = std::move(chunk);
    } else {
        m_chunks.push_back(std::move(chunk));
    }
}

std::vector<RecordedAudioChunk> RecordedChunkCollector::all() const {
    std::vector<RecordedAudioChunk> sorted;
    {
        std::lock_guard lock(m_mutex);
        // Only the copy is made under the lock; the sort runs afterwards on the copy, so upserts
        // from the post-processing tasks do not wait for it.
        sorted = m_chunks;
    }
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const RecordedAudioChunk& a, const RecordedAudioChunk& b) { return a.index < b.index; });
    return sorted;
}

} // namespace vz
