#pragma once

#include "core/text/AppLanguage.h"

#include <string>

namespace vz {

// The one error of the capture: the service, the microphone strategy, the ffmpeg tool and the
// file writers all raise it. recordingFailed carries an English message of the raiser's own.
class AudioCaptureError {
public:
    enum class Case {
        recordingFailed,
        alreadyRecording,
        notRecording,
        missingDisplay,
        ffmpegMissing,
    };

    // The input a recordingFailed error is about, when the sound server said which one refused
    // or lacked it.
    enum class Source {
        unspecified,
        microphone,
        systemAudio,
    };

    // What broke a recording while it ran, when the raiser knows: the user is told in words of
    // their own rather than in the raiser's message.
    enum class Fault {
        none,
        soundServerLost, // the connection to the sound server broke
        streamEnded,     // the server ended or refused a record stream
        diskFull,        // a recording file could not grow: no space or quota left
        fileWriteFailed, // a recording file could not be written for another reason
    };

    static AudioCaptureError recordingFailed(std::string message, Source source = Source::unspecified) {
        return {Case::recordingFailed, std::move(message), source};
    }
    // recordingFailed for a recording that broke while it ran.
    static AudioCaptureError interrupted(std::string message, Fault fault) {
        AudioCaptureError error(Case::recordingFailed, std::move(message));
        error.m_fault = fault;
        return error;
    }
    static AudioCaptureError alreadyRecording() { return {Case::alreadyRecording, {}}; }
    static AudioCaptureError notRecording() { return {Case::notRecording, {}}; }
    static AudioCaptureError missingDisplay() { return {Case::missingDisplay, {}}; }
    static AudioCaptureError ffmpegMissing() { return {Case::ffmpegMissing, {}}; }

    Case kind() const { return m_case; }
    // The message of recordingFailed; empty for the other cases.
    const std::string& message() const { return m_message; }
    Source source() const { return m_source; }
    Fault fault() const { return m_fault; }

    // The sentence in `language`. A recordingFailed message stays English; Portuguese and Spanish
    // put their fixed "recording failed" phrase before it.
    std::string localizedDescription(AppLanguage language) const;

    // The sentence in the language the user's session prefers, read anew at every call.
    std::string description() const;

    friend bool operator==(const AudioCaptureError&, const AudioCaptureError&) = default;

private:
    AudioCaptureError(Case kind, std::string message, Source source = Source::unspecified)
        : m_case(kind), m_message(std::move(message)), m_source(source) {}

    Case m_case;
    std::string m_message;
    Source m_source = Source::unspecified;
    Fault m_fault = Fault::none;
};

} // namespace vz
