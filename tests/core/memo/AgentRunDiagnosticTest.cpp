/*
 * Checks how AgentRunDiagnostic turns a failed run's output into a short message and how it picks
 * one line from an error report. For the codex tool, the expectations show ERROR-prefixed lines
 * taken from standard error, newest first, with repeats dropped and retry lines that come before
 * the cause left out. Every copy of the request or prompt is also cut out of what is shown. For
 * opencode, the message is read from an error event in the standard output. Any other tool falls
 * back to the plain output.
 */
#include "core/memo/AgentRunDiagnostic.h"

#include "core/process/ProcessResult.h"

#include <gtest/gtest.h>

#include <string>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using Tool = AgentRunDiagnostic::Tool;

// Builds a failed result with exit code 1 around the two streams, moving them in so each case can
// spell its output inline.
ProcessResult printed(std::string stdout, std::string stderr) {
    ProcessResult result;
    result.exitCode = 1;
    result.stdout = std::move(stdout);
    result.stderr = std::move(stderr);
    return result;
}

TEST(AgentRunDiagnostic, PrefersTheToolsErrorLinesAndDropsWhatWasSent) {
    const std::string request =
        R"({"transcript":[{"speakerLabel":"Ana","text":"The merger closes on Friday."}]})";
    const std::string prompt = "Write a memo.\n- Speakers: Ana";
    // The banner echoes the prompt and request, so a case showing it whole proves both are cut
    // out: "user\n" + prompt + "\n" + request + "\n" becomes "user\n\n\n".
    const std::string banner = "OpenAI Codex v0.171.0\n--------\nuser\n" + prompt + "\n" + request + "\n";
    // The message sits two levels down, under error.data.message, while another case puts it at
    // the top of the event.
    const std::string openCodeError =
        R"({"type":"error","timestamp":1,"sessionID":"ses_1","error":{"name":"APIError",)"
        R"("data":{"message":"Unauthorized: invalid key","statusCode":401}}})";
    // Two cases test the cutting rule at its edges. A request cut off by the output cap leaves a
    // prefix that is still removed. A copy that only forms once an inner copy is removed (prefix,
    // whole request, rest) is removed as well, leaving just " | ".
    const struct {
        const char* label;
        Tool tool;
        ProcessResult result;
        std::string expected;
    } cases[] = {
        {"codex error lines after the banner, the last first", Tool::codex,
         printed("", banner + "ERROR: stream error: timeout\n  ERROR: unexpected status 401 Unauthorized\n"),
         "ERROR: unexpected status 401 Unauthorized\nERROR: stream error: timeout"},
        {"codex retries before the cause are left out", Tool::codex,
         printed("", "ERROR: Reconnecting... 1/5 (x)\nERROR: Reconnecting\xE2\x80\xA6 2/5 (x)\n"
                     "ERROR: unexpected status 500\n"),
         "ERROR: unexpected status 500"},
        {"codex retries after the cause stay", Tool::codex,
         printed("", "ERROR: unexpected status 500\nERROR: Reconnecting... 1/5 (x)\n"),
         "ERROR: Reconnecting... 1/5 (x)\nERROR: unexpected status 500"},
        {"codex line that only looks like a retry", Tool::codex,
         printed("", "ERROR: Reconnecting failed\nERROR: unexpected status 500\n"),
         "ERROR: unexpected status 500\nERROR: Reconnecting failed"},
        {"codex last error printed twice", Tool::codex,
         printed(
             "",
             "ERROR: stream error: timeout\nERROR: unexpected status 401\nERROR: unexpected status 401\n"),
         "ERROR: unexpected status 401\nERROR: stream error: timeout"},
        {"codex only error printed twice, once with a trailing blank", Tool::codex,
         printed("", "ERROR: unexpected status 401 \nERROR: unexpected status 401\n"),
         "ERROR: unexpected status 401"},
        {"codex earlier error repeated between others", Tool::codex,
         printed("", "ERROR: a\nERROR: b\nERROR: a\nERROR: c\n"), "ERROR: c\nERROR: a\nERROR: b"},
        {"codex lines that differ only inside stay apart", Tool::codex,
         printed("", "ERROR: status 401\nERROR: status 402\n"), "ERROR: status 402\nERROR: status 401"},
        {"codex error lines only on standard error", Tool::codex,
         printed("ERROR: on standard output\n", banner), "OpenAI Codex v0.171.0\n--------\nuser\n\n\n"},
        {"codex word ERROR inside a line", Tool::codex, printed("", "an ERROR: here\n"), "an ERROR: here\n"},
        {"codex without error lines: standard output when standard error is empty", Tool::codex,
         printed("model overloaded\n", ""), "model overloaded\n"},
        {"request cut short by the output cap", Tool::codex,
         printed("", "banner\n" + request.substr(0, 70) + "\xEF\xBF\xBD\n<output truncated>"),
         "banner\n\xEF\xBF\xBD\n<output truncated>"},
        {"request twice, and a copy formed by taking one out", Tool::codex,
         printed("", request + " | " + request.substr(0, 10) + request + request.substr(10)), " | "},
        {"opencode error event", Tool::opencode,
         printed("{\"type\":\"step_start\"}\n" + openCodeError + "\n", request), "Unauthorized: invalid key"},
        {"opencode message at the top of the event", Tool::opencode,
         printed(R"({"type":"error","message":"Model not found"})", ""), "Model not found"},
        {"opencode events without an error", Tool::opencode,
         printed(R"({"type":"text","part":{"text":"hello"}})", "crashed reading " + request),
         "crashed reading "},
        {"npm keeps the plain rule", Tool::other, printed("", "ERROR: x\nnpm ERR! code E404\n"),
         "ERROR: x\nnpm ERR! code E404\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case passes the same request and prompt as the texts to remove, so cases without
        // them check that nothing else is lost.
        EXPECT_EQ(AgentRunDiagnostic::text(c.result, c.tool, {request, prompt}), c.expected);
    }
}

// The first line beginning with an error marker wins, found case-insensitively and trimmed, even
// after a CRLF line. With none, the first non-blank line that is not a warning is used. With only
// warnings, the first warning is used. Blank input gives an empty string.
TEST(AgentRunDiagnostic, FirstErrorLine) {
    const struct {
        const char* label;
        const char* text;
        const char* expected;
    } cases[] = {
        {"a multi-line report",
         "Error: Unexpected error\n\nFailed query: CREATE TABLE `workspace` (\n\t`id` text\n",
         "Error: Unexpected error"},
        {"notes before the error", "Migrating the database\r\n  error: disk is full\nERROR: later\n",
         "error: disk is full"},
        {"no line says error", "\n  not signed in\nrun opencode auth login\n", "not signed in"},
        {"warnings first", "WARNING: slow disk\nwarn: old config\nNot logged in\n", "Not logged in"},
        {"only warnings", "Warning: a\nWARNING: b\n", "Warning: a"},
        {"a word that only starts like it", "Errors are logged\nerrorless\n", "Errors are logged"},
        {"nothing but blanks", " \n\t\n", ""},
    };
    // "Errors are logged" is chosen only as the first plain line, since neither it nor "errorless"
    // counts as an error marker.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AgentRunDiagnostic::firstErrorLine(c.text), c.expected);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
