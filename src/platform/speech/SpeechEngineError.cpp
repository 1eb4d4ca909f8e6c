/*
 * Turns an engine error into one readable message: each case has a fixed sentence, and a non-empty
 * detail text follows it after a space.
 */
#include "platform/speech/SpeechEngineError.h"

namespace vz {

std::string SpeechEngineError::description() const {
    const char* sentence = "";
    switch (m_case) {
    case Case::modelUnavailable:
        sentence = "The speech model is not available.";
        break;
    case Case::downloadFailed:
        sentence = "The speech model could not be downloaded.";
        break;
    case Case::invalidModelFile:
        sentence = "The speech model file is not valid.";
        break;
    case Case::modelLoadFailed:
        sentence = "The speech model could not be loaded.";
        break;
    case Case::audioUnreadable:
        sentence = "The audio file could not be read.";
        break;
    case Case::recognitionFailed:
        sentence = "Speech recognition failed.";
        break;
    case Case::diarizationFailed:
        sentence = "Speaker diarization failed.";
        break;
    // Returns at once, so a detail given with `cancelled` is never shown.
    case Case::cancelled:
        return "The operation was cancelled.";
    }
    if (m_detail.empty()) {
        return sentence;
    }
    // For example, downloadFailed with detail "HTTP status 404" gives "The speech model could not
    // be downloaded. HTTP status 404".
    return std::string(sentence) + " " + m_detail;
}

} // namespace vz
