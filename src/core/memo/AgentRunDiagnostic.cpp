#include "core/memo/AgentRunDiagnostic.h"

#include "core/process/ProcessResult.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace vz {

namespace {

// How much of a sent text's start must appear for a cut-short copy of it to count.
constexpr std::size_t kSentTextHeadBytes = 64;

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view withoutLeadingBlanks(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// Whether `line` starts with `word` (lower case; compared in any letter case) followed by ":", a
// blank or nothing: "Error: …", "ERROR: …", "warning …".
bool startsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) {
            return false;
        }
    }
    return line.size() == word.size() || line[word.size()] == ':' || line[word.size()] == ' ';
}

void appendLine(std::string& out, std::string_view line) {
    if (!out.empty()) {
        out += '\n';
    }
    out += line;
}

// The first "message" text inside `value`, depth first.
const std::string* firstMessage(const nlohmann::json& value) {
    if (value.is_object()) {
        if (const auto member = value.find("message"); member != value.end() && member->is_string()) {
            return member->get_ptr<const std::string*>();
        }
    }
    if (value.is_object() || value.is_array()) {
        for (const auto& element : value) {
            if (const std::string* message = firstMessage(element)) {
                return message;
            }
        }
    }
    return nullptr;
}

} // namespace

std::string AgentRunDiagnostic::text(const ProcessResult& result, Tool tool,
                                     const std::vector<std::string_view>& sentTexts) {
    std::string text;
    switch (tool) {
    case Tool::codex:
        text = codexErrorLines(result.stderr);
        break;
    case Tool::opencode:
        text = openCodeErrorMessages(result.stdout);
        break;
    case Tool::other:
        break;
    }
    if (text.empty()) {
        text = result.stderr.empty() ? result.stdout : result.stderr;
    }
    return withoutSentTexts(std::move(text), sentTexts);
}

std::string AgentRunDiagnostic::codexErrorLines(std::string_view standardError) {
    std::vector<std::string_view> errors;
    for (const std::string_view line : linesOf(standardError)) {
        if (const std::string_view text = withoutLeadingBlanks(line); text.starts_with("ERROR:")) {
            errors.push_back(text);
        }
    }
    // The CLI retries a failed request several times and reports each retry before the error
    // that ended it; the retries only say that it tried, the last error says why it gave up.
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const bool laterCause = std::any_of(errors.begin() + static_cast<std::ptrdiff_t>(i) + 1, errors.end(),
                                            [](std::string_view line) { return !isCodexRetryLine(line); });
        if (!isCodexRetryLine(errors[i]) || !laterCause) {
            kept.push_back(errors[i]);
        }
    }
    if (!kept.empty()) {
        std::rotate(kept.begin(), kept.end() - 1, kept.end());
    }
    // The CLI may print the error that ended the run twice; each line says its piece once.
    std::vector<std::string_view> shown;
    std::string out;
    for (const std::string_view line : kept) {
        const std::string_view text = line.substr(0, line.find_last_not_of(" \t") + 1);
        if (std::find(shown.begin(), shown.end(), text) == shown.end()) {
            shown.push_back(text);
            appendLine(out, line);
        }
    }
    return out;
}

bool AgentRunDiagnostic::isCodexRetryLine(std::string_view errorLine) {
    // "ERROR: Reconnecting... 2/5 (…)", also with a typographic ellipsis.
    std::string_view text = errorLine;
    if (text.starts_with("ERROR:")) {
        text.remove_prefix(6);
    }
    text = withoutLeadingBlanks(text);
    if (!text.starts_with("Reconnecting")) {
        return false;
    }
    text.remove_prefix(std::string_view("Reconnecting").size());
    while (text.starts_with(".")) {
        text.remove_prefix(1);
    }
    if (text.starts_with("\xE2\x80\xA6")) {
        text.remove_prefix(3);
    }
    text = withoutLeadingBlanks(text);
    const auto digits = [&text] {
        std::size_t count = 0;
        while (count < text.size() && text[count] >= '0' && text[count] <= '9') {
            ++count;
        }
        text.remove_prefix(count);
        return count > 0;
    };
    if (!digits() || !text.starts_with("/")) {
        return false;
    }
    text.remove_prefix(1);
    return digits();
}

std::string AgentRunDiagnostic::firstErrorLine(std::string_view text) {
    std::optional<std::string_view> firstLine;
    std::optional<std::string_view> firstOtherThanWarning;
    for (const std::string_view line : linesOf(text)) {
        const std::string_view trimmed = withoutLeadingBlanks(line);
        if (trimmed.empty()) {
            continue;
        }
        if (startsWithWord(trimmed, "error")) {
            return std::string(trimmed);
        }
        if (!firstLine) {
            firstLine = trimmed;
        }
        if (!firstOtherThanWarning && !startsWithWord(trimmed, "warning") &&
            !startsWithWord(trimmed, "warn")) {
            firstOtherThanWarning = trimmed;
        }
    }
    return std::string(firstOtherThanWarning.value_or(firstLine.value_or(std::string_view())));
}

std::string AgentRunDiagnostic::openCodeErrorMessages(std::string_view standardOutput) {
    std::string out;
    for (const std::string_view line : linesOf(standardOutput)) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!event.is_object()) {
            continue;
        }
        const auto type = event.find("type");
        if (type == event.end() || !type->is_string() || type->get_ref<const std::string&>() != "error") {
            continue;
        }
        if (const std::string* message = firstMessage(event)) {
            appendLine(out, *message);
        }
    }
    return out;
}

std::string AgentRunDiagnostic::withoutSentTexts(std::string text,
                                                 const std::vector<std::string_view>& sentTexts) {
    for (const std::string_view sent : sentTexts) {
        if (sent.empty()) {
            continue;
        }
        // A copy that the output cap cut short counts as well: wherever the sent text's start
        // appears, everything that goes on agreeing with it goes.
        const std::string_view head = sent.substr(0, std::min<std::size_t>(sent.size(), kSentTextHeadBytes));
        for (std::size_t at = text.find(head); at != std::string::npos;) {
            std::size_t length = head.size();
            while (length < sent.size() && at + length < text.size() && text[at + length] == sent[length]) {
                ++length;
            }
            text.erase(at, length);
            // What was on either side of the piece may now form another copy.
            at = text.find(head, at >= head.size() ? at - head.size() + 1 : 0);
        }
    }
    return text;
}

} // namespace vz
