#pragma once

#include <string>

namespace vz {

// Why a value could not be written as JSON. Nothing is written when this occurs.
class JsonEncodingError {
public:
    enum class Case {
        invalidNumber, // NaN or an infinity
        invalidText,   // a text or key that is not well-formed UTF-8
        invalidValue,  // a value kind that JSON has no form for
        invalidDate,   // a date-time outside the years 0000 to 9999
    };

    static JsonEncodingError invalidNumber(std::string fieldPath, double value);
    static JsonEncodingError invalidText(std::string fieldPath);
    static JsonEncodingError invalidValue(std::string fieldPath);
    static JsonEncodingError invalidDate(std::string fieldPath);

    Case kind() const { return m_case; }
    // Where the value sits, such as "segments[2].start"; empty for the top level.
    const std::string& fieldPath() const { return m_fieldPath; }
    std::string description() const;

    friend bool operator==(const JsonEncodingError&, const JsonEncodingError&) = default;

private:
    JsonEncodingError(Case kind, std::string fieldPath, std::string detail)
        : m_case(kind), m_fieldPath(std::move(fieldPath)), m_detail(std::move(detail)) {}

    Case m_case;
    std::string m_fieldPath;
    std::string m_detail;
};

} // namespace vz
