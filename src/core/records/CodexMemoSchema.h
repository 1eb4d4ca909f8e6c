#pragma once

#include <string_view>

namespace vz {

// The JSON Schema every memo answer must satisfy: one object with exactly eight keys.
// The Codex harness hands it to the CLI as the output schema; the library keeps a copy.
inline constexpr std::string_view codexMemoJSONSchema =
    "{\n"
    "  \"type\": \"object\",\n"
    "  \"properties\": {\n"
    "    \"suggestedTitle\": { \"type\": \"string\" },\n"
    "    \"summary\": { \"type\": \"string\" },\n"
    "    \"bulletPoints\": { \"type\": \"array\", \"items\": { \"type\": \"string\" } },\n"
    "    \"topics\": { \"type\": \"array\", \"items\": { \"type\": \"string\" } },\n"
    "    \"actionItems\": { \"type\": \"array\", \"items\": { \"type\": \"string\" } },\n"
    "    \"decisions\": { \"type\": \"array\", \"items\": { \"type\": \"string\" } },\n"
    "    \"questions\": { \"type\": \"array\", \"items\": { \"type\": \"string\" } },\n"
    "    \"tags\": { \"type\": \"array\", \"items\": { \"type\": \"string\" } }\n"
    "  },\n"
    "  \"required\": [\"suggestedTitle\", \"summary\", \"bulletPoints\", \"topics\", \"actionItems\", "
    "\"decisions\", \"questions\", \"tags\"],\n"
    "  \"additionalProperties\": false\n"
    "}";

static_assert(codexMemoJSONSchema.size() == 689);

} // namespace vz
