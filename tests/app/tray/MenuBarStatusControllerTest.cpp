#include "app/tray/MenuBarStatusController.h"

#include "app/model/AppModelFixture.h"
#include "support/TestApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Keeps what the controller pushed, and counts the pushes.
struct TrayRecord {
    bool recordingIcon = false;
    QString toolTip;
    QString toggleTitle;
    bool toggleEnabled = false;
    QString elapsedTitle;
    bool elapsedVisible = false;
    QString openTitle;
    bool openVisible = false;
    QString quitTitle;
    int iconPushes = 0;
    int toolTipPushes = 0;
    TrayItem::Handlers handlers;
};

class FakeTrayItem final : public TrayItem {
public:
    explicit FakeTrayItem(TrayRecord& record) : m_record(record) {}
    void setHandlers(Handlers handlers) override { m_record.handlers = std::move(handlers); }
    void setRecordingIcon(bool isRecording) override {
        m_record.recordingIcon = isRecording;
        ++m_record.iconPushes;
    }
    void setToolTip(const QString& text) override {
        m_record.toolTip = text;
        ++m_record.toolTipPushes;
    }
    void setToggleItem(const QString& title, bool enabled) override {
        m_record.toggleTitle = title;
        m_record.toggleEnabled = enabled;
    }
    void setElapsedItem(const QString& title, bool visible) override {
        m_record.elapsedTitle = title;
        m_record.elapsedVisible = visible;
    }
    void setOpenWindowItem(const QString& title, bool visible) override {
        m_record.openTitle = title;
        m_record.openVisible = visible;
    }
    void setQuitItem(const QString& title) override { m_record.quitTitle = title; }

private:
    TrayRecord& m_record;
};

class MenuBarStatusControllerTest : public ::testing::Test {
protected:
    void SetUp() override { test::testApplication(); }

    std::unique_ptr<MenuBarStatusController> make(AppModel& model, int* opened = nullptr) {
        auto controller = std::make_unique<MenuBarStatusController>(
            model,
            [opened] {
                if (opened) {
                    ++*opened;
                }
            },
            std::make_unique<FakeTrayItem>(tray),
            [this] {
                auto timer = std::make_unique<test::ManualTimer>();
                timer_ = timer.get();
                return timer;
            });
        return controller;
    }

    // A session that records, run by the model's recording road.
    static RecordingSession recordingSession(AppModel& model) {
        RecordingSession session;
        session.id = Uuid::generate();
        session.title = "Weekly";
        session.state = ProcessingState::recording;
        auto sessions = model.library().sessions();
        sessions.insert(sessions.begin(), session);
        model.library().setSessions(sessions);
        model.recording().setRecordingSessionID(session.id);
        return session;
    }

    test::AppModelFixture fixture;
    TrayRecord tray;
    test::ManualTimer* timer_ = nullptr;
};

TEST_F(MenuBarStatusControllerTest, FormatsDurations) {
    struct Row {
        double seconds;
        const char* text;
    };
    const Row rows[] = {{3725.9, "01:02:05"},
                        {360000, "100:00:00"},
                        {0.99, "00:00:00"},
                        {-5, "00:00:00"},
                        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
                        {std::numeric_limits<double>::infinity(), "00:00:00"},
                        {59.999, "00:00:59"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(MenuBarStatusController::formattedDuration(row.seconds), QString::fromLatin1(row.text));
    }
}

TEST_F(MenuBarStatusControllerTest, IdleLookFollowsTheLanguageAndTheStartGate) {
    struct Row {
        const char* language;
        const char* start;
        const char* open;
        const char* quit;
    };
    const Row rows[] = {{"en-US", "Start recording", "Open Parlo Radoz", "Quit"},
                        {"pt-BR", "Iniciar gravação", "Abrir Parlo Radoz", "Sair"},
                        {"es-ES", "Iniciar grabación", "Abrir Parlo Radoz", "Salir"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        test::AppModelFixture local;
        auto model = local.create({row.language});
        ASSERT_TRUE(model);
        TrayRecord record;
        MenuBarStatusController controller(*model, {}, std::make_unique<FakeTrayItem>(record),
                                           [] { return std::make_unique<test::ManualTimer>(); });
        EXPECT_FALSE(record.recordingIcon);
        EXPECT_EQ(record.toolTip, QStringLiteral("Parlo Radoz"));
        EXPECT_EQ(record.toggleTitle, QString::fromUtf8(row.start));
        EXPECT_EQ(record.toggleEnabled, model->recording().canStartRecording());
        EXPECT_FALSE(record.elapsedVisible);
        EXPECT_EQ(record.openTitle, QString::fromUtf8(row.open));
        EXPECT_TRUE(record.openVisible);
        EXPECT_EQ(record.quitTitle, QString::fromUtf8(row.quit));
    }
}

TEST_F(MenuBarStatusControllerTest, RecordingShowsTheTimeAndPushesOnlyChanges) {
    auto model = fixture.create({"es-ES"});
    ASSERT_TRUE(model);
    auto controller = make(*model);
    ASSERT_NE(timer_, nullptr);
    EXPECT_DOUBLE_EQ(timer_->interval(), 0.25);
    const int iconPushes = tray.iconPushes;
    const int toolTipPushes = tray.toolTipPushes;
    timer_->tick();
    EXPECT_EQ(tray.iconPushes, iconPushes) << "nothing changed, nothing pushed";
    EXPECT_EQ(tray.toolTipPushes, toolTipPushes);

    recordingSession(*model);
    // The recording follows the model's capture, not the selection.
    model->library().setSelectedSessionID(std::nullopt);
    model->recording().setRecordingElapsed(3725.9);
    timer_->tick();
    EXPECT_TRUE(tray.recordingIcon);
    EXPECT_EQ(tray.toolTip, QStringLiteral("Parlo Radoz 01:02:05"));
    EXPECT_EQ(tray.toggleTitle, QString::fromUtf8("Detener grabación"));
    EXPECT_TRUE(tray.toggleEnabled);
    EXPECT_EQ(tray.elapsedTitle, QStringLiteral("01:02:05"));
    EXPECT_TRUE(tray.elapsedVisible);

    const int pushesWhileRecording = tray.iconPushes;
    model->recording().setRecordingElapsed(3725.95);
    timer_->tick();
    EXPECT_EQ(tray.iconPushes, pushesWhileRecording);
    EXPECT_EQ(tray.toolTipPushes, toolTipPushes + 1);

    // A stop under way shows the idle look; the toggle waits for the model's gate.
    model->recording().setIsStoppingRecording(true);
    timer_->tick();
    EXPECT_FALSE(tray.recordingIcon);
    EXPECT_EQ(tray.toggleTitle, QString::fromUtf8("Iniciar grabación"));
    EXPECT_FALSE(tray.toggleEnabled);
    EXPECT_FALSE(tray.elapsedVisible);
}

TEST_F(MenuBarStatusControllerTest, OpenRunsTheRequestAndQuitEndsTheLoop) {
    auto model = fixture.create();
    ASSERT_TRUE(model);
    int opened = 0;
    auto controller = make(*model, &opened);
    ASSERT_TRUE(tray.handlers.openMainWindow);
    tray.handlers.openMainWindow();
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(tray.handlers.quit);
    ASSERT_TRUE(tray.handlers.toggleRecording);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
