#pragma once

#include <string>

namespace vz {

// Why an audio file writer could not make its file. Every text starts with the writer's label
// ("System audio", "Microphone chunk 3"), so a message names the stream it is about.
class AudioFileWriterError {
public:
    enum class Case {
        missingAudioFormat, // the first usable buffer carried no format the writer can take
        couldNotAddInput,   // the encoder or the file's audio track could not be set up
        couldNotStart,      // the file could not be created or its header written
        writerFailed,       // encoding or writing failed; detail is the library's sentence
    };

    AudioFileWriterError(Case kind, std::string label, std::string detail = {}, int systemError = 0)
        : m_case(kind), m_label(std::move(label)), m_detail(std::move(detail)), m_systemError(systemError) {}

    // writerFailed for a status of the audio library; keeps the system's error number when the
    // status carries one.
    static AudioFileWriterError writeFailed(std::string label, int libraryStatus);

    Case kind() const { return m_case; }
    const std::string& label() const { return m_label; }
    const std::string& detail() const { return m_detail; }
    // The system's error number behind a failed write (ENOSPC, EIO, ...); 0 when unknown.
    int systemError() const { return m_systemError; }
    // The disk (or the user's quota on it) had no room left.
    bool isOutOfSpace() const;

    std::string description() const;

private:
    Case m_case;
    std::string m_label;
    std::string m_detail;
    int m_systemError = 0;
};

} // namespace vz
