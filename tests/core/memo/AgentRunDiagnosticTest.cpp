#include "core/memo/AgentRunDiagnostic.h"

#include "core/process/ProcessResult.h"

#include <gtest/gtest.h>

#include <string>

namespace vz {
namespace {

using Tool = AgentRunDiagnostic::Tool;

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
    const std::string banner = "OpenAI Codex v0.171.0\n--------\nuser\n" + prompt + "\n" + request + "\n";
    const std::string openCodeError =
        R"({"type":"error","timestamp":1,"sessionID":"ses_1","error":{"name":"APIError",)"
        R"("data":{"message":"Unauthorized: invalid key","statusCode":401}}})";
    const struct {
        const char* label;
        Tool tool;
        ProcessResult result;
        std::string expected;
    } cases[] = {
        {"codex error lines after the banner", Tool::codex,
         printed("", banner + "ERROR: unexpected status 401 Unauthorized\n  ERROR: retrying\n"),
         "ERROR: unexpected status 401 Unauthorized\nERROR: retrying"},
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
        EXPECT_EQ(AgentRunDiagnostic::text(c.result, c.tool, {request, prompt}), c.expected);
    }
}

} // namespace
} // namespace vz
