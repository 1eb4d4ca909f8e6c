/*
 * Builds encoding errors and their messages. Each message names the field path in quotes, or "the
 * top-level value" when the path is empty.
 */
#include "core/json/JsonEncodingError.h"

namespace vz {

namespace {

std::string where(const std::string& fieldPath) {
    return fieldPath.empty() ? std::string("the top-level value") : "\"" + fieldPath + "\"";
}

} // namespace

JsonEncodingError JsonEncodingError::invalidNumber(std::string fieldPath, double value) {
    // NaN is the only value unequal to itself; otherwise the sign tells the two infinities apart.
    // The writer in this program calls this only for numbers that are not finite.
    std::string detail = value != value ? "NaN" : (value > 0 ? "infinity" : "-infinity");
    return {Case::invalidNumber, std::move(fieldPath), std::move(detail)};
}

JsonEncodingError JsonEncodingError::invalidText(std::string fieldPath) {
    return {Case::invalidText, std::move(fieldPath), {}};
}

JsonEncodingError JsonEncodingError::invalidValue(std::string fieldPath) {
    return {Case::invalidValue, std::move(fieldPath), {}};
}

JsonEncodingError JsonEncodingError::invalidDate(std::string fieldPath) {
    return {Case::invalidDate, std::move(fieldPath), {}};
}

// Only `invalidNumber` carries a detail: the word for the number that could not be written.
std::string JsonEncodingError::description() const {
    switch (m_case) {
    case Case::invalidNumber:
        return "Unable to encode " + where(m_fieldPath) + ": " + m_detail + " is not a valid JSON number.";
    case Case::invalidText:
        return "Unable to encode " + where(m_fieldPath) + ": the text is not valid UTF-8.";
    case Case::invalidValue:
        return "Unable to encode " + where(m_fieldPath) + ": the value has no JSON form.";
    case Case::invalidDate:
        return "Unable to encode " + where(m_fieldPath) + ": the date is outside the years 0000 to 9999.";
    }
    // Reached only for a value outside the four cases.
    return {};
}

} // namespace vz
