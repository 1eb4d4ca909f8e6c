/*
 * Converts between local paths and file URLs. encode makes a relative path absolute and
 * percent-encodes every byte outside the raw set as two upper-case hex digits. Each byte of the
 * native path is handled on its own, so a multibyte UTF-8 character becomes one escape per byte.
 * decode accepts an empty or localhost host and drops any query or fragment. It rejects a missing
 * leading slash, a short or non-hex escape, and any NUL byte, raw or encoded.
 */
#include "core/base/FileUrl.h"

#include "core/base/HexDigits.h"

#include <system_error>

namespace vz {

namespace {

// Letters, digits, the unreserved marks, the sub-delimiters, ':', '@' and '/' stay as they are.
// '%', space, '?', '#' and every byte at or above 0x80 are escaped, so decode's cut at '?' or '#'
// never hits encoded path text.
bool isKeptRaw(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
        return true;
    default:
        return false;
    }
}

// Only the characters of text are lower-cased, so prefix must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FileUrl::encode(const std::filesystem::path& path) {
    std::filesystem::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code error;
        absolute = std::filesystem::absolute(path, error);
        if (error) {
            absolute = std::filesystem::path("/") / path;
        }
    }
    std::string text = "file://";
    for (unsigned char c : absolute.native()) {
        if (isKeptRaw(c)) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back('%');
            appendUpperHexByte(text, c);
        }
    }
    return text;
}

std::optional<std::filesystem::path> FileUrl::decode(std::string_view text) {
    // A NUL cannot be part of a path, raw or encoded; taking it would write a URL that no
    // longer reads back.
    if (!startsWithNoCase(text, "file://") || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(7);
    if (startsWithNoCase(rest, "localhost/")) {
        // Removes the nine characters of "localhost" and keeps the slash that starts the path.
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    if (const auto end = rest.find_first_of("?#"); end != std::string_view::npos) {
        rest = rest.substr(0, end);
    }
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // An escape needs two more characters after the '%', so index i + 2 must be inside the
        // text; a trailing "%4" fails here.
        if (i + 2 >= rest.size()) {
            return std::nullopt;
        }
        const int high = hexDigitValue(rest[i + 1]);
        const int low = hexDigitValue(rest[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For example, "%2F" gives 2 * 16 + 15 = 47, a '/'.
        const char decoded = static_cast<char>(high * 16 + low);
        if (decoded == '\0') {
            return std::nullopt;
        }
        path.push_back(decoded);
        i += 2;
    }
    return std::filesystem::path(path);
}

} // namespace vz
