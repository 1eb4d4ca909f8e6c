/*
 * Writes JSON values as text in one fixed form. Object keys are sorted by bytes, every string is
 * escaped again, non-ASCII bytes pass through only after they check out as UTF-8, and numbers take
 * the shortest form that reads back exactly. `Writer` walks the value recursively, appending to
 * one output string and carrying the field path of the current value. The first value it cannot
 * write ends the walk with an error naming that path, and the partial output is dropped. Dates
 * enter through `dateTime`, which turns an instant that cannot be stored into a tagged binary
 * value; `write` later reports that value as `invalidDate`.
 */
#include "core/json/JsonWriter.h"

#include "core/text/Utf8Lead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace vz {

namespace {

using Json = nlohmann::json;

// Marks the stand-in for a date that has no stored form: a binary value, which no JSON text
// holds, tagged so the writers can name the fault.
constexpr std::uint64_t kUnstorableDateSubtype = 0x44415445; // "DATE"

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when it is ill-formed.
std::size_t utf8SequenceLength(const std::string& text, std::size_t i) {
    // For a valid lead byte, `Utf8Lead` gives the sequence length and the range the second byte
    // must fall in; each later byte must lie between 0x80 and 0xBF.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto lead = Utf8Lead::of(byte(i));
    if (!lead) {
        return 0;
    }
    const std::size_t length = lead->length;
    if (length == 1) {
        return 1;
    }
    // A sequence cut off by the end of the text is ill-formed, and no byte past the end is read.
    if (i + length > text.size()) {
        return 0;
    }
    if (byte(i + 1) < lead->secondLow || byte(i + 1) > lead->secondHigh) {
        return 0;
    }
    for (std::size_t k = i + 2; k < i + length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

class Writer {
public:
    explicit Writer(bool pretty) : m_pretty(pretty) {}

    // `m_out` is returned only on success; on failure the partly written text is discarded, so
    // nothing is written.
    std::expected<std::string, JsonEncodingError> run(const Json& value) {
        std::string path;
        if (auto written = write(value, 0, path); !written) {
            return std::unexpected(written.error());
        }
        return std::move(m_out);
    }

private:
    using Result = std::expected<void, JsonEncodingError>;

    void indent(int depth) {
        if (m_pretty) {
            m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    }

    Result writeString(const std::string& text, const std::string& path) {
        static constexpr char kDigits[] = "0123456789abcdef";
        m_out.push_back('"');
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            // Bytes from 0x80 up are copied unchanged once their whole sequence checks out; only
            // ASCII is escaped.
            if (c >= 0x80) {
                const std::size_t length = utf8SequenceLength(text, i);
                if (length == 0) {
                    return std::unexpected(JsonEncodingError::invalidText(path));
                }
                m_out.append(text, i, length);
                i += length;
                continue;
            }
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            // The slash is escaped too, so every slash is written as backslash-slash.
            case '/':
                m_out += "\\/";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    m_out += "\\u00";
                    m_out.push_back(kDigits[c >> 4]);
                    m_out.push_back(kDigits[c & 0x0F]);
                } else {
                    m_out.push_back(static_cast<char>(c));
                }
            }
            ++i;
        }
        m_out.push_back('"');
        return {};
    }

    // Paths read like "segments.start" for members and "segments[2]" for elements; a top-level key
    // stands alone.
    static std::string childPath(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    Result write(const Json& value, int depth, const std::string& path) {
        switch (value.type()) {
        case Json::value_t::null:
            m_out += "null";
            return {};
        case Json::value_t::boolean:
            m_out += value.get<bool>() ? "true" : "false";
            return {};
        case Json::value_t::number_integer:
            // Integers are written as stored, signed or unsigned, with no conversion through
            // double.
            m_out += std::to_string(value.get<std::int64_t>());
            return {};
        case Json::value_t::number_unsigned:
            m_out += std::to_string(value.get<std::uint64_t>());
            return {};
        case Json::value_t::number_float: {
            auto number = JsonWriter::formatDouble(value.get<double>());
            if (!number) {
                return std::unexpected(JsonEncodingError::invalidNumber(path, value.get<double>()));
            }
            m_out += *number;
            return {};
        }
        case Json::value_t::string:
            return writeString(value.get_ref<const std::string&>(), path);
        case Json::value_t::array:
            return writeArray(value, depth, path);
        case Json::value_t::object:
            return writeObject(value, depth, path);
        // Only the binary value that `dateTime` makes, recognised by its subtype, becomes
        // `invalidDate`; any other binary value, and a discarded value, falls through to
        // `invalidValue`.
        case Json::value_t::binary:
            if (value.get_binary().has_subtype() && value.get_binary().subtype() == kUnstorableDateSubtype) {
                return std::unexpected(JsonEncodingError::invalidDate(path));
            }
            break;
        case Json::value_t::discarded:
            break;
        }
        return std::unexpected(JsonEncodingError::invalidValue(path));
    }

    Result writeArray(const Json& value, int depth, const std::string& path) {
        m_out.push_back('[');
        // Pretty output writes an empty array as the opening bracket, a blank line, and the
        // closing bracket at the array's own indentation; compact output gives "[]".
        if (value.empty()) {
            if (m_pretty) {
                m_out += "\n\n";
                indent(depth);
            }
            m_out.push_back(']');
            return {};
        }
        std::size_t index = 0;
        for (const auto& element : value) {
            // The comma comes before the newline, so in pretty output every element but the last
            // ends its line with one.
            if (index > 0) {
                m_out.push_back(',');
            }
            if (m_pretty) {
                m_out.push_back('\n');
            }
            indent(depth + 1);
            if (auto written = write(element, depth + 1, path + "[" + std::to_string(index) + "]");
                !written) {
                return written;
            }
            ++index;
        }
        if (m_pretty) {
            m_out.push_back('\n');
        }
        indent(depth);
        m_out.push_back(']');
        return {};
    }

    Result writeObject(const Json& value, int depth, const std::string& path) {
        m_out.push_back('{');
        if (value.empty()) {
            if (m_pretty) {
                m_out += "\n\n";
                indent(depth);
            }
            m_out.push_back('}');
            return {};
        }
        // std::string compares as unsigned bytes, which is the UTF-8 byte order.
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(value.size());
        // Pointers are sorted rather than copies. Object keys are unique, so the order is total
        // and does not depend on the order the object keeps.
        for (auto it = value.begin(); it != value.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        bool first = true;
        for (const auto& [key, member] : members) {
            if (!first) {
                m_out.push_back(',');
            }
            first = false;
            if (m_pretty) {
                m_out.push_back('\n');
            }
            indent(depth + 1);
            const std::string memberPath = childPath(path, *key);
            // Keys are checked and escaped like any string, so a key with bad UTF-8 fails with its
            // own member path.
            if (auto written = writeString(*key, memberPath); !written) {
                return written;
            }
            m_out += m_pretty ? " : " : ":";
            if (auto written = write(*member, depth + 1, memberPath); !written) {
                return written;
            }
        }
        if (m_pretty) {
            m_out.push_back('\n');
        }
        indent(depth);
        m_out.push_back('}');
        return {};
    }

    bool m_pretty;
    std::string m_out;
};

} // namespace

std::expected<std::string, JsonEncodingError> JsonWriter::formatDouble(double value) {
    if (!std::isfinite(value)) {
        return std::unexpected(JsonEncodingError::invalidNumber({}, value));
    }
    // Plain decimal notation between 1e-4 and 2^54, exponent notation ("1e-05", "2e+16") outside;
    // both with the fewest digits that read back to the same value.
    const double magnitude = std::fabs(value);
    // 1e-4 itself and 2^54 itself (18014398509481984) stay in plain notation. Zero is left out of
    // the test, so it is written as "0" rather than in exponent form.
    const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude > 18014398509481984.0);
    char buffer[64];
    // For example, 3.0 comes out as "3" and 0.5 as "0.5".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::expected<std::string, JsonEncodingError> JsonWriter::prettyPrinted(const nlohmann::json& value) {
    return Writer(true).run(value);
}

std::expected<std::string, JsonEncodingError> JsonWriter::compact(const nlohmann::json& value) {
    return Writer(false).run(value);
}

nlohmann::json JsonWriter::dateTime(DateTime instant) {
    if (!IsoDateTime::isStorable(instant)) {
        // Building the tree cannot fail here, so the fault is carried as a marker. It is reported
        // when the tree is written, with the field path where the date sits.
        return Json::binary({}, kUnstorableDateSubtype);
    }
    return IsoDateTime::format(instant);
}

} // namespace vz
