#pragma once

#include "core/json/JsonReader.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vz {

// The eight parts of a memo: what an agent tool answers with, and what a session's memo keeps.
struct MemoContent {
    // Whether a reader insists on the title: an answer must carry it, an older memo may lack it.
    enum class Title {
        required,
        optional,
    };

    std::string suggestedTitle;
    std::string summary;
    std::vector<std::string> bulletPoints;
    std::vector<std::string> topics;
    std::vector<std::string> actionItems;
    std::vector<std::string> decisions;
    std::vector<std::string> questions;
    std::vector<std::string> tags;

    // Writes the eight members into `object`.
    void writeJson(nlohmann::json& object) const;
    // Reads the eight members; failures land in `reader`. An optional title that is absent or null
    // reads as empty.
    static MemoContent readJson(JsonReader& reader, Title title);

    friend bool operator==(const MemoContent& a, const MemoContent& b);
};

} // namespace vz
