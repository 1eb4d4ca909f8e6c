#include "core/records/RecordedAudioChunk.h"

#include "core/base/FileUrl.h"
#include "core/json/JsonReader.h"

namespace vz {

const std::filesystem::path& RecordedAudioChunk::bestAudioURL() const {
    return normalizedAudioURL ? *normalizedAudioURL : mixedAudioURL;
}

nlohmann::json RecordedAudioChunk::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["index"] = index;
    json["startOffset"] = startOffset;
    json["duration"] = duration;
    json["mixedAudioURL"] = FileUrl::encode(mixedAudioURL);
    if (normalizedAudioURL) {
        json["normalizedAudioURL"] = FileUrl::encode(*normalizedAudioURL);
    }
    if (systemAudioURL) {
        json["systemAudioURL"] = FileUrl::encode(*systemAudioURL);
    }
    if (microphoneAudioURL) {
        json["microphoneAudioURL"] = FileUrl::encode(*microphoneAudioURL);
    }
    return json;
}

std::expected<RecordedAudioChunk, JsonDecodingError>
RecordedAudioChunk::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    RecordedAudioChunk chunk;
    chunk.index = reader.integer("index");
    chunk.startOffset = reader.number("startOffset");
    chunk.duration = reader.number("duration");
    chunk.mixedAudioURL = reader.fileUrl("mixedAudioURL");
    chunk.normalizedAudioURL = reader.optionalFileUrl("normalizedAudioURL");
    chunk.systemAudioURL = reader.optionalFileUrl("systemAudioURL");
    chunk.microphoneAudioURL = reader.optionalFileUrl("microphoneAudioURL");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return chunk;
}

} // namespace vz
