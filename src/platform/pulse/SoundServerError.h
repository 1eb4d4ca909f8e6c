#pragma once

#include <string>

namespace vz {

// Why the sound server could not give us what we asked for. Descriptions are English sentences;
// the capture service carries them inside its own error.
class SoundServerError {
public:
    enum class Case {
        serverUnavailable, // no sound server answers (none running, socket refused)
        accessDenied,      // the server refused this client
        timedOut,          // the server did not answer in time
        connectionLost,    // the connection broke after it was established
        sourceMissing,     // the named source does not exist
        streamFailed,      // a record stream could not be created or ended on its own
        audioHole,         // the server delivered a hole instead of samples
    };

    SoundServerError(Case kind, std::string detail = {}) : m_case(kind), m_detail(std::move(detail)) {}

    Case kind() const { return m_case; }
    const std::string& detail() const { return m_detail; }

    std::string description() const;

private:
    Case m_case;
    std::string m_detail;
};

} // namespace vz
