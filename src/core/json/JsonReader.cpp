/*
 * Reads typed fields out of a parsed JSON object. A public read finds its key through `required`
 * or `optional`, checks the JSON kind in a value helper, and then converts text to a UUID, date,
 * file path or enumeration. Every step reports through `fail`, which keeps only the first error.
 * Every lookup checks `failed()` first, so after an error nothing more is searched and each read
 * returns its default. Nested records report paths relative to themselves, and `record` and
 * `recordList` put the key and index in front.
 */
#include "core/json/JsonReader.h"

#include <cmath>
#include <limits>

namespace vz {

// With exceptions turned off, nlohmann::json returns a discarded value on a syntax error instead
// of throwing.
std::expected<nlohmann::json, JsonDecodingError> JsonReader::parse(std::string_view text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::unexpected(JsonDecodingError::dataCorrupted({}, "The text is not valid JSON."));
    }
    return value;
}

// A value that is not an object is recorded as a failure at once, so it is never searched: every
// lookup checks `failed()` before `find`.
JsonReader::JsonReader(const nlohmann::json& value) : m_object(value) {
    if (!value.is_object()) {
        fail(JsonDecodingError::typeMismatch({}, "an object"));
    }
}

// Keeps the first error only. The paths recorded here are the bare key; `record` and `recordList`
// add the enclosing key and index.
void JsonReader::fail(JsonDecodingError error) {
    if (!m_error) {
        m_error = std::move(error);
    }
}

const nlohmann::json* JsonReader::optional(std::string_view key) {
    if (failed()) {
        return nullptr;
    }
    const auto it = m_object.find(key);
    // An absent key and an explicit null are treated alike here.
    if (it == m_object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const nlohmann::json* JsonReader::required(std::string_view key) {
    if (failed()) {
        return nullptr;
    }
    const auto it = m_object.find(key);
    if (it == m_object.end()) {
        fail(JsonDecodingError::keyNotFound(std::string(key)));
        return nullptr;
    }
    // Null is kept apart from absence so that the message can say the key holds null.
    if (it->is_null()) {
        fail(JsonDecodingError::valueNotFound(std::string(key)));
        return nullptr;
    }
    return &*it;
}

const nlohmann::json* JsonReader::requiredArray(std::string_view key) {
    const nlohmann::json* value = required(key);
    if (value != nullptr && !value->is_array()) {
        fail(JsonDecodingError::typeMismatch(std::string(key), "an array"));
        return nullptr;
    }
    return value;
}

std::optional<std::string> JsonReader::stringValue(std::string_view key, const nlohmann::json& value) {
    if (!value.is_string()) {
        fail(JsonDecodingError::typeMismatch(std::string(key), "a string"));
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<double> JsonReader::numberValue(std::string_view key, const nlohmann::json& value) {
    if (!value.is_number()) {
        fail(JsonDecodingError::typeMismatch(std::string(key), "a number"));
        return std::nullopt;
    }
    // A stored number that is not finite counts as corrupted data rather than a type mismatch,
    // because its JSON kind is right.
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        fail(JsonDecodingError::dataCorrupted(std::string(key), "The number is out of range."));
        return std::nullopt;
    }
    return number;
}

std::optional<DateTime> JsonReader::dateTimeValue(std::string_view key, const std::string& text) {
    auto instant = IsoDateTime::parse(text);
    if (!instant) {
        fail(JsonDecodingError::dataCorrupted(std::string(key),
                                              "Expected a date in the form 2025-01-31T09:05:00Z."));
    }
    return instant;
}

std::optional<std::filesystem::path> JsonReader::fileUrlValue(std::string_view key, const std::string& text) {
    auto path = FileUrl::decode(text);
    if (!path) {
        fail(JsonDecodingError::dataCorrupted(std::string(key), "Expected an absolute file URL."));
    }
    return path;
}

// Returns the empty text on any failure; callers that convert the text check `failed()` before
// using it.
std::string JsonReader::string(std::string_view key) {
    const nlohmann::json* value = required(key);
    if (value == nullptr) {
        return {};
    }
    return stringValue(key, *value).value_or(std::string());
}

std::optional<std::string> JsonReader::optionalString(std::string_view key) {
    const nlohmann::json* value = optional(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return stringValue(key, *value);
}

double JsonReader::number(std::string_view key) {
    const nlohmann::json* value = required(key);
    if (value == nullptr) {
        return 0;
    }
    return numberValue(key, *value).value_or(0);
}

std::optional<double> JsonReader::optionalNumber(std::string_view key) {
    const nlohmann::json* value = optional(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return numberValue(key, *value);
}

std::int64_t JsonReader::integer(std::string_view key) {
    const nlohmann::json* value = required(key);
    if (value == nullptr) {
        return 0;
    }
    // `is_number_integer` is true for unsigned values too, so this branch takes only values stored
    // as signed.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // An unsigned value above the int64 maximum, such as 9223372036854775808, does not fit.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
        fail(JsonDecodingError::dataCorrupted(std::string(key), "The number does not fit in an integer."));
        return 0;
    }
    if (value->is_number_float()) {
        // 3.0 is an integer written with a fraction part; 1.5 is not an integer.
        const double number = value->get<double>();
        // The accepted range is [-2^63, 2^63). Both bounds are exact doubles, and 2^63 is one past
        // the int64 maximum, so every double inside the range converts exactly; 1e19 fails here.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<std::int64_t>(number);
        }
        fail(JsonDecodingError::dataCorrupted(std::string(key), "The number is not an integer."));
        return 0;
    }
    // Any other kind, such as the string "3", is a type mismatch.
    fail(JsonDecodingError::typeMismatch(std::string(key), "an integer"));
    return 0;
}

Uuid JsonReader::uuid(std::string_view key) {
    const std::string text = string(key);
    // When this key or any earlier read has failed, the default is returned without parsing the
    // empty text that `string` gave back.
    if (failed()) {
        return {};
    }
    auto parsed = Uuid::parse(text);
    if (!parsed) {
        fail(JsonDecodingError::dataCorrupted(std::string(key), "Expected a UUID."));
        return {};
    }
    return *parsed;
}

DateTime JsonReader::dateTime(std::string_view key) {
    const std::string text = string(key);
    if (failed()) {
        return {};
    }
    return dateTimeValue(key, text).value_or(DateTime{});
}

std::optional<DateTime> JsonReader::optionalDateTime(std::string_view key) {
    const auto text = optionalString(key);
    // An absent or null value is not a failure: the result is simply empty. A value that is
    // present must still be a well-formed date.
    if (failed() || !text) {
        return std::nullopt;
    }
    return dateTimeValue(key, *text);
}

std::filesystem::path JsonReader::fileUrl(std::string_view key) {
    const std::string text = string(key);
    if (failed()) {
        return {};
    }
    return fileUrlValue(key, text).value_or(std::filesystem::path());
}

std::optional<std::filesystem::path> JsonReader::optionalFileUrl(std::string_view key) {
    const auto text = optionalString(key);
    if (failed() || !text) {
        return std::nullopt;
    }
    return fileUrlValue(key, *text);
}

std::vector<std::string> JsonReader::stringList(std::string_view key) {
    const nlohmann::json* value = requiredArray(key);
    if (value == nullptr) {
        return {};
    }
    std::vector<std::string> texts;
    texts.reserve(value->size());
    // All or nothing: the first element that is not a string fails the whole list with a path such
    // as "tags[2]", and an empty list is returned.
    for (std::size_t i = 0; i < value->size(); ++i) {
        const auto& element = (*value)[i];
        if (!element.is_string()) {
            fail(JsonDecodingError::typeMismatch(std::string(key) + "[" + std::to_string(i) + "]",
                                                 "a string"));
            return {};
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

} // namespace vz
