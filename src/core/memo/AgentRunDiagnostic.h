#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vz {

struct ProcessResult;

// What a failed agent-tool run printed, narrowed to what says why it failed and stripped of what
// was sent to it. Codex writes a banner to standard error before its error, with the prompt and
// the whole request (transcript included) in it; shown as it is, every failure would read the
// same and could carry the transcript into an error stored with the session.
class AgentRunDiagnostic {
public:
    // Where each tool writes the lines that say why it failed.
    enum class Tool {
        codex,    // the lines of standard error that start with "ERROR:"
        opencode, // the messages of the JSON error events on standard output
        other,    // none: npm, or a run that did not fail
    };

    // The text to sanitise: the tool's error lines joined by line feeds when it printed any, else
    // standard error when it is not empty, else standard output; in every case with each
    // occurrence of `sentTexts` taken out.
    static std::string text(const ProcessResult& result, Tool tool,
                            const std::vector<std::string_view>& sentTexts);

    // The parts of the text. Codex's error lines come with the one that ended the run first; its
    // "Reconnecting... n/m" lines are left out when a later error line says why it gave up, and
    // a line repeated word for word is kept once.
    static std::string codexErrorLines(std::string_view standardError);
    static bool isCodexRetryLine(std::string_view errorLine);
    static std::string openCodeErrorMessages(std::string_view standardOutput);
    // One line of a multi-line report for a place that shows one short line: the first line that
    // starts with "error" (in any letter case), else the first that is no warning, else the first
    // that is not blank.
    static std::string firstErrorLine(std::string_view text);
    // `text` without any copy of a sent text, whole or cut short at the end of the output.
    static std::string withoutSentTexts(std::string text, const std::vector<std::string_view>& sentTexts);
};

} // namespace vz
