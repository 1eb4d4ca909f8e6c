#pragma once

#include "core/records/MemoArtifact.h"
#include "core/memo/MemoGenerationError.h"
#include "core/records/TranscriptDocument.h"

#include <expected>
#include <stop_token>
#include <string>

namespace vz {

// How the application asks a memo harness for a memo. Both memo services implement it; the
// application holds each behind this interface and calls the one of the selected harness.
class MemoGenerating {
public:
    virtual ~MemoGenerating() = default;

    // Blocks until the memo is written, the service fails, or `stopToken` asks to stop.
    // `modelId` may be empty (the tool's own default model).
    virtual std::expected<MemoArtifact, MemoGenerationError>
    generateMemo(const TranscriptDocument& transcript, const std::string& modelId,
                 std::stop_token stopToken = {}) = 0;
};

} // namespace vz
