/*
 * Builds decoding errors and their messages. A nested reader reports a path relative to its own
 * object. Each enclosing level then calls `insideIndex` or `insideKey` to put its own position in
 * front, innermost level first, so the path grows outward until it starts at the top-level record.
 */
#include "core/json/JsonDecodingError.h"

namespace vz {

namespace {

// A key is joined to a following key with a dot, but not to a following index: "start" inside
// index 1 becomes "[1].start", and that inside key "segments" becomes "segments[1].start".
std::string joined(std::string prefix, const std::string& path) {
    if (path.empty()) {
        return prefix;
    }
    if (path.front() != '[') {
        prefix.push_back('.');
    }
    return prefix + path;
}

} // namespace

JsonDecodingError JsonDecodingError::dataCorrupted(std::string fieldPath, std::string detail) {
    return {Case::dataCorrupted, std::move(fieldPath), std::move(detail)};
}

JsonDecodingError JsonDecodingError::keyNotFound(std::string fieldPath) {
    return {Case::keyNotFound, std::move(fieldPath), {}};
}

JsonDecodingError JsonDecodingError::valueNotFound(std::string fieldPath) {
    return {Case::valueNotFound, std::move(fieldPath), {}};
}

JsonDecodingError JsonDecodingError::typeMismatch(std::string fieldPath, std::string expected) {
    return {Case::typeMismatch, std::move(fieldPath), std::move(expected)};
}

JsonDecodingError JsonDecodingError::insideKey(std::string_view key) const {
    return {m_case, joined(std::string(key), m_fieldPath), m_detail};
}

JsonDecodingError JsonDecodingError::insideIndex(std::size_t index) const {
    // Appended piece by piece: GCC 12 at -O3 warns falsely about `"[" + std::string`.
    std::string position = "[";
    position += std::to_string(index);
    position += ']';
    return {m_case, joined(std::move(position), m_fieldPath), m_detail};
}

// Only the corrupted and type-mismatch cases use the detail; the two missing-key cases name the
// path as the key itself.
std::string JsonDecodingError::description() const {
    const std::string where =
        m_fieldPath.empty() ? std::string("the top-level value") : "\"" + m_fieldPath + "\"";
    switch (m_case) {
    case Case::dataCorrupted:
        return "The data couldn't be read: " + where + " is not valid. " + m_detail;
    case Case::keyNotFound:
        return "The data couldn't be read: the required key \"" + m_fieldPath + "\" is missing.";
    case Case::valueNotFound:
        return "The data couldn't be read: the required key \"" + m_fieldPath + "\" holds null.";
    case Case::typeMismatch:
        return "The data couldn't be read: " + where + " is not " + m_detail + ".";
    }
    // Reached only for a value outside the four cases.
    return {};
}

} // namespace vz
