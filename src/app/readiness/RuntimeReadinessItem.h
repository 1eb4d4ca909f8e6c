#pragma once

#include "app/readiness/RuntimeReadinessAction.h"
#include "app/readiness/RuntimeReadinessLevel.h"
#include "core/text/AppLanguage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// One row of the readiness list. The action's title and the action are set together: both or
// neither, and a view shows a button only with both.
struct RuntimeReadinessItem {
    // Which row; the text value is the case name, matched exactly.
    enum class Identifier {
        codex,
        openCode,
        microphonePermission,
        screenRecordingPermission,
        microphoneInput,
        screenCaptureDisplay,
        ffmpeg,
        speechModels,
    };

    Identifier id = Identifier::codex;
    std::string title;
    std::string detail;
    RuntimeReadinessLevel level = RuntimeReadinessLevel::checking;
    std::optional<std::string> actionTitle;
    std::optional<RuntimeReadinessAction> action;

    static std::string_view rawValue(Identifier identifier);
    static std::optional<Identifier> identifierFromRawValue(std::string_view raw);
    // The row title of `identifier` in `language`.
    static std::string titleFor(Identifier identifier, AppLanguage language);

    friend bool operator==(const RuntimeReadinessItem&, const RuntimeReadinessItem&) = default;
};

inline constexpr std::array kAllRuntimeReadinessIdentifiers{
    RuntimeReadinessItem::Identifier::codex,
    RuntimeReadinessItem::Identifier::openCode,
    RuntimeReadinessItem::Identifier::microphonePermission,
    RuntimeReadinessItem::Identifier::screenRecordingPermission,
    RuntimeReadinessItem::Identifier::microphoneInput,
    RuntimeReadinessItem::Identifier::screenCaptureDisplay,
    RuntimeReadinessItem::Identifier::ffmpeg,
    RuntimeReadinessItem::Identifier::speechModels,
};

} // namespace vz
