#pragma once

#include <string>

namespace vz {

// Why an audio file could not be turned into samples.
class AudioDecodeError {
public:
    enum class Case {
        openFailed,         // the file is missing, unreadable or not a media file; detail says which
        noAudioStream,      // the file holds no audio
        decoderUnavailable, // the audio's codec cannot be decoded here; detail names it
        readFailed,         // reading or decoding stopped with an error; detail is the library's sentence
        cancelled,          // the caller asked the read to stop
    };

    AudioDecodeError(Case kind, std::string detail = {}) : m_case(kind), m_detail(std::move(detail)) {}

    Case kind() const { return m_case; }
    const std::string& detail() const { return m_detail; }

    std::string description() const;

private:
    Case m_case;
    std::string m_detail;
};

} // namespace vz
