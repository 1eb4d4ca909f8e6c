#pragma once

#include "Gate.h"
#include "core/memo/MemoGenerating.h"
#include "support/LibrarySamples.h"

#include <expected>
#include <stop_token>
#include <string>

namespace vz::test {

// A harness that answers with `memo` once its gate opens; a stop while it waits cancels the run.
class GatedMemoGenerator final : public MemoGenerating {
public:
    Gate gate;
    MemoArtifact memo = test::memo("Planning");

    std::expected<MemoArtifact, MemoGenerationError>
    generateMemo(const TranscriptDocument&, const std::string&, std::stop_token stop) override {
        if (!gate.pass(stop)) {
            return std::unexpected(ProcessRunnerError::cancelled());
        }
        return memo;
    }
};

} // namespace vz::test
