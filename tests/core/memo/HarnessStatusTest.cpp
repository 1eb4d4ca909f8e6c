/*
 * Tests the harness error and status records as plain values, with no processes or files. Each
 * error renders a fixed sentence followed by its detail, and errors compare by case and detail.
 * Readiness and availability records compare every field. MemoGenerationError keeps whichever
 * service, process or file-system error it wraps, so callers can get it back by type.
 */
#include "core/memo/codex/CodexAvailability.h"
#include "core/memo/codex/CodexInstallError.h"
#include "core/memo/codex/CodexMemoError.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/memo/MemoGenerationError.h"
#include "core/memo/opencode/OpenCodeCredential.h"
#include "core/memo/opencode/OpenCodeInstallError.h"
#include "core/memo/opencode/OpenCodeMemoError.h"
#include "core/memo/opencode/OpenCodeReadiness.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Sentence and detail are joined by one space even when the detail is empty, so notLoggedIn("")
// keeps a trailing space. Errors that take no detail, such as codexNotFound and npmNotFound, give
// the sentence alone.
TEST(HarnessErrors, DescribeThemselvesWithTheirDetailAfterTheFixedSentence) {
    const struct {
        std::string description;
        const char* expected;
    } cases[] = {
        {CodexMemoError::notLoggedIn("").description(), "Codex is not logged in. "},
        {CodexMemoError::notLoggedIn("Run codex login.").description(),
         "Codex is not logged in. Run codex login."},
        {CodexMemoError::executionFailed("exit 1").description(), "Codex memo generation failed. exit 1"},
        {CodexMemoError::invalidJSON("x").description(), "Codex returned invalid memo JSON. x"},
        {CodexMemoError::modelCatalogUnavailable("x").description(),
         "Codex model catalog could not be loaded. x"},
        {CodexMemoError::codexNotFound().description(), "Codex CLI was not found."},
        {CodexInstallError::installationFailed("E403").description(), "Codex CLI installation failed. E403"},
        {CodexInstallError::npmNotFound().description(),
         "npm was not found. Install Node.js/npm, then try again."},
        {OpenCodeMemoError::executionFailed("x").description(), "OpenCode memo generation failed. x"},
        {OpenCodeMemoError::invalidJSON("x").description(), "OpenCode returned invalid memo JSON. x"},
        {OpenCodeMemoError::modelCatalogUnavailable("x").description(),
         "OpenCode model catalog could not be loaded. x"},
        {OpenCodeMemoError::opencodeNotFound().description(), "OpenCode CLI was not found."},
        {OpenCodeInstallError::installationFailed("x").description(), "OpenCode CLI installation failed. x"},
        {OpenCodeInstallError::npmNotFound().description(),
         "npm was not found. Install Node.js/npm, then try again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.description, c.expected);
    }
}

// Equality needs both the same case and the same detail: one text under two cases differs, and so
// do two details under one case.
TEST(HarnessErrors, EqualOnlyInCaseAndDetail) {
    EXPECT_NE(CodexMemoError::executionFailed("d"), CodexMemoError::invalidJSON("d"));
    EXPECT_EQ(CodexMemoError::executionFailed("d"), CodexMemoError::executionFailed("d"));
    EXPECT_NE(CodexMemoError::executionFailed("d"), CodexMemoError::executionFailed("e"));
    EXPECT_EQ(CodexMemoError::codexNotFound(), CodexMemoError::codexNotFound());
    EXPECT_NE(CodexMemoError::codexNotFound(), CodexMemoError::notLoggedIn(""));
    EXPECT_NE(OpenCodeInstallError::npmNotFound(), OpenCodeInstallError::installationFailed(""));
}

TEST(HarnessStatus, RecordsCompareEveryFieldAndOnlyReadyIsReady) {
    // An absent description and an empty one are different values, so the two-field option equals
    // the one with nullopt but not the one with "".
    const CodexModelOption bare{"gpt-5", "GPT-5"};
    EXPECT_EQ(bare, (CodexModelOption{"gpt-5", "GPT-5", std::nullopt}));
    EXPECT_NE(bare, (CodexModelOption{"gpt-5", "GPT-5", ""}));
    EXPECT_EQ(bare.id(), "gpt-5");

    const std::filesystem::path codex = "/usr/local/bin/codex";
    // isReady is true only for Status::ready, whatever the text fields hold; an unset executable
    // path alone makes two ready records unequal.
    EXPECT_FALSE((CodexReadiness{CodexReadiness::Status::notLoggedIn, codex, "", "Sign in."}.isReady()));
    EXPECT_FALSE((CodexReadiness{CodexReadiness::Status::unavailable}.isReady()));
    EXPECT_TRUE((CodexReadiness{CodexReadiness::Status::ready, codex, "Logged in", ""}.isReady()));
    EXPECT_NE((CodexReadiness{CodexReadiness::Status::ready, codex}),
              (CodexReadiness{CodexReadiness::Status::ready}));
    EXPECT_LT(CodexReadiness::Status::ready, CodexReadiness::Status::unavailable);

    const OpenCodeReadiness open{
        OpenCodeReadiness::Status::notAuthenticated, "/bin/opencode", {}, 0, "Sign in."};
    EXPECT_FALSE(open.isReady());
    // credentialProviders is compared as an ordered list, so the same providers in another order
    // form a different record.
    OpenCodeReadiness ready{OpenCodeReadiness::Status::ready, std::nullopt, {"Anthropic", "OpenAI"}, 12, ""};
    EXPECT_TRUE(ready.isReady());
    OpenCodeReadiness reordered = ready;
    reordered.credentialProviders = {"OpenAI", "Anthropic"};
    EXPECT_NE(ready, reordered);

    // The environment map takes part in equality; one added variable is enough to differ.
    const CodexAvailability available{codex, {{"PATH", "/usr/bin"}}, "Logged in"};
    CodexAvailability otherEnvironment = available;
    otherEnvironment.environment["HOME"] = "/home/u";
    EXPECT_NE(available, otherEnvironment);
    EXPECT_EQ((OpenCodeCredential{"openai", "OpenAI"}), (OpenCodeCredential{"openai", "OpenAI"}));
}

// as<T>() gives a pointer to the wrapped error when it holds a T and nullptr otherwise.
// description() forwards to the wrapped error's own text.
TEST(MemoGenerationError, KeepsTheServiceFailureAsItWas) {
    const MemoGenerationError codex = CodexMemoError::invalidJSON("no object");
    ASSERT_NE(codex.as<CodexMemoError>(), nullptr);
    EXPECT_EQ(*codex.as<CodexMemoError>(), CodexMemoError::invalidJSON("no object"));
    EXPECT_EQ(codex.as<OpenCodeMemoError>(), nullptr);
    EXPECT_EQ(codex.description(), "Codex returned invalid memo JSON. no object");

    // A ProcessRunnerError converts through std::unexpected, so process failures pass through memo
    // results untouched. other() wraps a bare message that becomes the whole description.
    const std::expected<int, MemoGenerationError> timedOut =
        std::unexpected(ProcessRunnerError::timedOut(600));
    ASSERT_NE(timedOut.error().as<ProcessRunnerError>(), nullptr);
    EXPECT_EQ(timedOut.error().description(), "Process timed out after 600 seconds.");
    EXPECT_EQ(MemoGenerationError::other("Disk full.").description(), "Disk full.");
    const MemoGenerationError write = FileSystemError(FileSystemError::Operation::write, "/run/x",
                                                      std::make_error_code(std::errc::no_space_on_device));
    ASSERT_NE(write.as<FileSystemError>(), nullptr);
    EXPECT_EQ(write.description(), write.as<FileSystemError>()->description());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
