#include "app/model/SessionListSnapshot.h"

#include <memory>

namespace vz {

void SessionListSnapshot::changed(std::size_t place) {
    if (place < m_copies.size()) {
        m_copies[place].reset();
    }
}

void SessionListSnapshot::inserted(std::size_t place) {
    if (place <= m_copies.size()) {
        m_copies.insert(m_copies.begin() + static_cast<std::ptrdiff_t>(place), nullptr);
    } else {
        forgetAll();
    }
}

void SessionListSnapshot::erased(std::size_t place) {
    if (place < m_copies.size()) {
        m_copies.erase(m_copies.begin() + static_cast<std::ptrdiff_t>(place));
    } else {
        forgetAll();
    }
}

void SessionListSnapshot::forgetAll() {
    m_copies.clear();
}

SessionListWriter::SessionList SessionListSnapshot::take(const std::vector<RecordingSession>& sessions) {
    m_copies.resize(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        auto& copy = m_copies[i];
        if (!copy || !(copy->id == sessions[i].id)) {
            copy = std::make_shared<const RecordingSession>(sessions[i]);
        }
    }
    return m_copies;
}

} // namespace vz
