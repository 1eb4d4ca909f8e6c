#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vz {

// Why a JSON text or value could not be read as a record. The field path names where reading
// stopped ("segments[1].start"); it is empty for the top level.
class JsonDecodingError {
public:
    enum class Case {
        dataCorrupted, // not JSON at all, or a value that cannot be parsed (date, UUID, URL, enumeration)
        keyNotFound,   // a required key is absent
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON kind
    };

    static JsonDecodingError dataCorrupted(std::string fieldPath, std::string detail);
    static JsonDecodingError keyNotFound(std::string fieldPath);
    static JsonDecodingError valueNotFound(std::string fieldPath);
    // `expected` says what belongs there, such as "a string".
    static JsonDecodingError typeMismatch(std::string fieldPath, std::string expected);

    Case kind() const { return m_case; }
    const std::string& fieldPath() const { return m_fieldPath; }
    const std::string& detail() const { return m_detail; }
    std::string description() const;

    // The same error seen from the object that holds the failing value under `key`.
    JsonDecodingError insideKey(std::string_view key) const;
    // The same error seen from the list that holds the failing value at `index`.
    JsonDecodingError insideIndex(std::size_t index) const;

    friend bool operator==(const JsonDecodingError&, const JsonDecodingError&) = default;

private:
    JsonDecodingError(Case kind, std::string fieldPath, std::string detail)
        : m_case(kind), m_fieldPath(std::move(fieldPath)), m_detail(std::move(detail)) {}

    Case m_case;
    std::string m_fieldPath;
    std::string m_detail;
};

} // namespace vz
