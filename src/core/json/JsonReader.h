#pragma once

#include "core/base/FileUrl.h"
#include "core/base/IsoDateTime.h"
#include "core/json/JsonDecodingError.h"
#include "core/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// Reads the fields of one JSON object with explicit type checks. The first failure is kept and
// every later read returns a default value, so a record reader can read all its fields in order
// and check `error()` once at the end. Keys the reader is never asked for are ignored.
class JsonReader {
public:
    // Any JSON text (either form of the slash, any layout); a syntax error is `dataCorrupted`.
    static std::expected<nlohmann::json, JsonDecodingError> parse(std::string_view text);

    // Fails with a type mismatch unless `value` is an object. `value` must outlive the reader.
    explicit JsonReader(const nlohmann::json& value);
    // The reader keeps a reference: a temporary would be gone before the first read.
    explicit JsonReader(nlohmann::json&& value) = delete;

    const std::optional<JsonDecodingError>& error() const { return m_error; }
    bool failed() const { return m_error.has_value(); }

    std::string string(std::string_view key);
    std::optional<std::string> optionalString(std::string_view key);
    // Any JSON number; must be finite.
    double number(std::string_view key);
    std::optional<double> optionalNumber(std::string_view key);
    // A JSON integer, or a number without a fraction, that fits in 64 bits.
    std::int64_t integer(std::string_view key);
    Uuid uuid(std::string_view key);
    DateTime dateTime(std::string_view key);
    std::optional<DateTime> optionalDateTime(std::string_view key);
    std::filesystem::path fileUrl(std::string_view key);
    std::optional<std::filesystem::path> optionalFileUrl(std::string_view key);
    std::vector<std::string> stringList(std::string_view key);

    // An enumeration by its stored value; `fromRawValue` maps the text to a case.
    template <class Enum>
    Enum enumeration(std::string_view key, std::optional<Enum> (*fromRawValue)(std::string_view)) {
        const std::string text = string(key);
        if (failed()) {
            return Enum{};
        }
        return parsedEnumeration(key, text, fromRawValue).value_or(Enum{});
    }

    template <class Enum>
    std::optional<Enum> optionalEnumeration(std::string_view key,
                                            std::optional<Enum> (*fromRawValue)(std::string_view)) {
        const auto text = optionalString(key);
        if (failed() || !text) {
            return std::nullopt;
        }
        return parsedEnumeration(key, *text, fromRawValue);
    }

    // A nested record read with `Record::fromJson`.
    template <class Record> Record record(std::string_view key) {
        const nlohmann::json* value = required(key);
        if (value == nullptr) {
            return Record{};
        }
        auto decoded = Record::fromJson(*value);
        if (!decoded) {
            fail(decoded.error().insideKey(key));
            return Record{};
        }
        return std::move(*decoded);
    }

    // A list of nested records, each read with `Record::fromJson`.
    template <class Record> std::vector<Record> recordList(std::string_view key) {
        const nlohmann::json* value = requiredArray(key);
        if (value == nullptr) {
            return {};
        }
        std::vector<Record> records;
        records.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i) {
            auto decoded = Record::fromJson((*value)[i]);
            if (!decoded) {
                fail(decoded.error().insideIndex(i).insideKey(key));
                return {};
            }
            records.push_back(std::move(*decoded));
        }
        return records;
    }

private:
    // The value under `key`, or null after recording why it is unusable (absent or null).
    const nlohmann::json* required(std::string_view key);
    const nlohmann::json* requiredArray(std::string_view key);
    // The value under `key`, or null when absent or null (which is not a failure).
    const nlohmann::json* optional(std::string_view key);
    std::optional<std::string> stringValue(std::string_view key, const nlohmann::json& value);
    std::optional<double> numberValue(std::string_view key, const nlohmann::json& value);
    std::optional<DateTime> dateTimeValue(std::string_view key, const std::string& text);
    std::optional<std::filesystem::path> fileUrlValue(std::string_view key, const std::string& text);
    void fail(JsonDecodingError error);

    template <class Enum>
    std::optional<Enum> parsedEnumeration(std::string_view key, const std::string& text,
                                          std::optional<Enum> (*fromRawValue)(std::string_view)) {
        auto value = fromRawValue(text);
        if (!value) {
            fail(JsonDecodingError::dataCorrupted(std::string(key), "Unknown value \"" + text + "\"."));
        }
        return value;
    }

    const nlohmann::json& m_object;
    std::optional<JsonDecodingError> m_error;
};

} // namespace vz
