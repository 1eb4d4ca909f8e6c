#pragma once

#include "app/model/SessionListWriter.h"
#include "core/records/RecordingSession.h"

#include <cstddef>
#include <vector>

namespace vz {

// The library's list as its saves hand it to the writer thread. Each session is copied once after
// it changes and is then shared, unchanged, by every later save, so a save costs the main thread
// the sessions changed since the last one rather than a copy of the whole list. The library says
// which places it changed; a place whose session is not the one copied there is copied again
// anyway, so a missed insertion or removal costs time, never a stale list.
class SessionListSnapshot {
public:
    // The session at `place` changed in place.
    void changed(std::size_t place);
    // A session was inserted at `place`, or the one there removed.
    void inserted(std::size_t place);
    void erased(std::size_t place);
    // Any session may have changed: the next take copies the whole list.
    void forgetAll();

    // The list as `sessions` holds it now.
    SessionListWriter::SessionList take(const std::vector<RecordingSession>& sessions);

private:
    // One copy per place of the list; empty where the session there changed since it was made.
    SessionListWriter::SessionList m_copies;
};

} // namespace vz
