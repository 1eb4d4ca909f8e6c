#include "core/records/SourceMode.h"

namespace vz {

std::string_view rawValue(SourceMode mode) {
    switch (mode) {
    case SourceMode::microphone:
        return "microphone";
    case SourceMode::systemAudio:
        return "systemAudio";
    case SourceMode::microphoneAndSystem:
        return "microphoneAndSystem";
    }
    return {};
}

std::optional<SourceMode> sourceModeFromRawValue(std::string_view text) {
    for (const auto mode : kAllSourceModes) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

bool includesMicrophone(SourceMode mode) {
    switch (mode) {
    case SourceMode::microphone:
    case SourceMode::microphoneAndSystem:
        return true;
    case SourceMode::systemAudio:
        break;
    }
    return false;
}

bool includesSystemAudio(SourceMode mode) {
    switch (mode) {
    case SourceMode::systemAudio:
    case SourceMode::microphoneAndSystem:
        return true;
    case SourceMode::microphone:
        break;
    }
    return false;
}

std::string_view displayName(SourceMode mode) {
    switch (mode) {
    case SourceMode::microphone:
        return "Microphone";
    case SourceMode::systemAudio:
        return "System Audio";
    case SourceMode::microphoneAndSystem:
        return "Mic + System";
    }
    return {};
}

} // namespace vz
