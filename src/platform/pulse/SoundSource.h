#pragma once

#include <string>

namespace vz {

// One capture source of the sound server. `name` is its stable identifier, the one a chosen
// microphone is stored and asked for by; `description` is what people read.
struct SoundSource {
    std::string name;
    std::string description;
    bool isMonitor = false; // the monitor of a sink: what that sink plays, not a microphone

    friend bool operator==(const SoundSource&, const SoundSource&) = default;
};

} // namespace vz
