#include "app/readiness/RuntimeReadinessSnapshot.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(RuntimeReadinessSnapshotTest, InitialInSpanish) {
    const auto snapshot = RuntimeReadinessSnapshot::initial(AppLanguage::spanish);
    const std::pair<const RuntimeReadinessItem&, const char*> rows[] = {{snapshot.codex, "Codex CLI"},
                                                                        {snapshot.openCode, "OpenCode CLI"}};
    for (const auto& [row, title] : rows) {
        SCOPED_TRACE(title);
        EXPECT_EQ(row.title, title);
        EXPECT_EQ(row.level, RuntimeReadinessLevel::checking);
        EXPECT_EQ(row.detail, "Comprobando el estado real en tiempo de ejecución...");
        EXPECT_EQ(row.actionTitle, "Comprobar de nuevo");
        EXPECT_EQ(row.action, RuntimeReadinessAction::refresh);
    }
    EXPECT_EQ(snapshot.codex.id, RuntimeReadinessItem::Identifier::codex);
    EXPECT_EQ(snapshot.openCode.id, RuntimeReadinessItem::Identifier::openCode);
    EXPECT_TRUE(snapshot.recording.empty());
    EXPECT_FALSE(snapshot.isRefreshing);
    EXPECT_EQ(snapshot.lastUpdated, std::nullopt);
    EXPECT_NE(snapshot, RuntimeReadinessSnapshot::initial(AppLanguage::english));
}

TEST(RuntimeReadinessSnapshotTest, IdentifiersAndTitles) {
    for (const auto identifier : kAllRuntimeReadinessIdentifiers) {
        EXPECT_EQ(RuntimeReadinessItem::identifierFromRawValue(RuntimeReadinessItem::rawValue(identifier)),
                  identifier);
    }
    EXPECT_EQ(RuntimeReadinessItem::identifierFromRawValue("OpenCode"), std::nullopt);
    using Id = RuntimeReadinessItem::Identifier;
    EXPECT_EQ(RuntimeReadinessItem::titleFor(Id::screenRecordingPermission, AppLanguage::english),
              "System audio access");
    EXPECT_EQ(RuntimeReadinessItem::titleFor(Id::screenCaptureDisplay, AppLanguage::portugueseBrazil),
              "Fonte de áudio do sistema");
    EXPECT_EQ(RuntimeReadinessItem::titleFor(Id::speechModels, AppLanguage::spanish),
              "Modelos locales de voz");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
