#include "app/readiness/RuntimeReadinessSnapshot.h"

#include "app/readiness/RuntimeReadinessTexts.h"

namespace vz {

namespace {

RuntimeReadinessItem checkingItem(RuntimeReadinessItem::Identifier identifier, AppLanguage language) {
    return RuntimeReadinessItem{
        .id = identifier,
        .title = RuntimeReadinessItem::titleFor(identifier, language),
        .detail = RuntimeReadinessTexts::checkingDetail(language),
        .level = RuntimeReadinessLevel::checking,
        .actionTitle = RuntimeReadinessTexts::checkAgainTitle(language),
        .action = RuntimeReadinessAction::refresh,
    };
}

} // namespace

RuntimeReadinessSnapshot RuntimeReadinessSnapshot::initial(AppLanguage language) {
    return RuntimeReadinessSnapshot{
        .codex = checkingItem(RuntimeReadinessItem::Identifier::codex, language),
        .openCode = checkingItem(RuntimeReadinessItem::Identifier::openCode, language),
        .recording = {},
        .isRefreshing = false,
        .lastUpdated = std::nullopt,
    };
}

} // namespace vz
