#pragma once

namespace vz {

// What a readiness row's button does.
enum class RuntimeReadinessAction {
    refresh,
    grantMicrophone,
    grantScreenRecording,
    installCodexCLI,
    installOpenCodeCLI,
    openCodexSetup,
    openOpenCodeSetup,
    openFFmpegSetup,
};

} // namespace vz
