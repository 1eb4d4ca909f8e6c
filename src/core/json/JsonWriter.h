#pragma once

#include "core/base/IsoDateTime.h"
#include "core/json/JsonEncodingError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace vz {

// Writes JSON values the way every stored file of the library is laid out: keys sorted by
// their UTF-8 bytes, "/" escaped as "\/", numbers in their shortest round-trip form without a
// trailing ".0". A NaN or infinite number, or text that is not UTF-8, fails the whole write.
class JsonWriter {
public:
    // Two-space indentation, `"key" : value`, empty containers as "[" + two line feeds +
    // indentation + "]", no line feed at the end.
    static std::expected<std::string, JsonEncodingError> prettyPrinted(const nlohmann::json& value);
    // One line without any whitespace between tokens.
    static std::expected<std::string, JsonEncodingError> compact(const nlohmann::json& value);
    // The stored form of an instant. One that has no stored form (see IsoDateTime::isStorable)
    // becomes a value that both layouts refuse with `invalidDate` at its field, so it can never
    // reach a file as some other date.
    static nlohmann::json dateTime(DateTime instant);
    // The number form used by both layouts.
    static std::expected<std::string, JsonEncodingError> formatDouble(double value);
};

} // namespace vz
