#pragma once

#include "app/readiness/RuntimeReadinessSnapshot.h"
#include "core/text/AppLanguage.h"

#include <QString>

#include <memory>

class QSettings;

namespace vz {

class CodexMemoService;
class OpenCodeMemoService;

// What the memo harnesses' area asks of the rest of the application. The model is the host in
// the program; a test can stand in for it to build the area alone.
class HarnessHost {
public:
    virtual ~HarnessHost() = default;

    // The language of the texts the area makes.
    virtual AppLanguage language() const = 0;
    // Where the harness and model choices are stored.
    virtual QSettings& settings() const = 0;
    virtual std::shared_ptr<CodexMemoService> codexService() const = 0;
    virtual std::shared_ptr<OpenCodeMemoService> openCodeService() const = 0;
    // The readiness list the harnesses' rows come from.
    virtual const RuntimeReadinessSnapshot& runtimeReadiness() const = 0;
    virtual void refreshRuntimeReadiness() = 0;
    virtual void requestMicrophoneAccess() = 0;
    virtual void requestScreenRecordingAccess() = 0;
    virtual void showBanner(const QString& message) = 0;
};

} // namespace vz
