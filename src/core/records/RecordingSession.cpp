#include "core/records/RecordingSession.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace vz {

std::optional<std::string> RecordingSession::bestAudioPath() const {
    return normalizedAudioPath ? normalizedAudioPath : originalAudioPath;
}

nlohmann::json RecordingSession::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    const auto putOptional = [&json](const char* key, const std::optional<std::string>& value) {
        if (value) {
            json[key] = *value;
        }
    };
    json["id"] = id.toString();
    json["title"] = title;
    json["sourceMode"] = rawValue(sourceMode);
    json["startedAt"] = JsonWriter::dateTime(startedAt);
    if (endedAt) {
        json["endedAt"] = JsonWriter::dateTime(*endedAt);
    }
    json["duration"] = duration;
    putOptional("originalAudioPath", originalAudioPath);
    putOptional("normalizedAudioPath", normalizedAudioPath);
    putOptional("rawCapturePath", rawCapturePath);
    putOptional("transcriptPath", transcriptPath);
    putOptional("memoPath", memoPath);
    json["state"] = rawValue(state);
    putOptional("statusMessage", statusMessage);
    putOptional("errorMessage", errorMessage);
    return json;
}

std::expected<RecordingSession, JsonDecodingError> RecordingSession::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    RecordingSession session;
    session.id = reader.uuid("id");
    session.title = reader.string("title");
    session.sourceMode = reader.enumeration("sourceMode", &sourceModeFromRawValue);
    session.startedAt = reader.dateTime("startedAt");
    session.endedAt = reader.optionalDateTime("endedAt");
    session.duration = reader.number("duration");
    session.originalAudioPath = reader.optionalString("originalAudioPath");
    session.normalizedAudioPath = reader.optionalString("normalizedAudioPath");
    session.rawCapturePath = reader.optionalString("rawCapturePath");
    session.transcriptPath = reader.optionalString("transcriptPath");
    session.memoPath = reader.optionalString("memoPath");
    session.state = reader.enumeration("state", &processingStateFromRawValue);
    session.statusMessage = reader.optionalString("statusMessage");
    session.errorMessage = reader.optionalString("errorMessage");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return session;
}

bool operator==(const RecordingSession& a, const RecordingSession& b) {
    return a.id == b.id && CanonicalText::equal(a.title, b.title) && a.sourceMode == b.sourceMode &&
           a.startedAt == b.startedAt && a.endedAt == b.endedAt && a.duration == b.duration &&
           CanonicalText::equal(a.originalAudioPath, b.originalAudioPath) &&
           CanonicalText::equal(a.normalizedAudioPath, b.normalizedAudioPath) &&
           CanonicalText::equal(a.rawCapturePath, b.rawCapturePath) &&
           CanonicalText::equal(a.transcriptPath, b.transcriptPath) &&
           CanonicalText::equal(a.memoPath, b.memoPath) && a.state == b.state &&
           CanonicalText::equal(a.statusMessage, b.statusMessage) &&
           CanonicalText::equal(a.errorMessage, b.errorMessage);
}

} // namespace vz
