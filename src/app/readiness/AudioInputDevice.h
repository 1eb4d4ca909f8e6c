#pragma once

#include <string>

namespace vz {

// One selectable microphone. The entry that stands for the system's default input has the id
// "system-default".
struct AudioInputDevice {
    static constexpr const char* kSystemDefaultID = "system-default";

    std::string id;
    std::string name;
    bool isSystemDefault = false;

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

} // namespace vz
