/*
 * Tests AutoUpdateManager with fakes in place of the real controller and updater. The factory
 * builds a FakeController, and the manager calls that factory when it starts. The controller's
 * FakeUpdater bumps counters in a Calls record that the test owns, so each test reads how many
 * controllers were made, how many starts were tried and how many checks ran. The tests then
 * compare those counts with the manager's enabled, lastError, canCheckNow and controller after
 * start is called, sometimes twice. WarningCapture installs a Qt message handler, which lets the
 * last test confirm that each failed start is logged exactly once.
 */
#include "app/updater/AutoUpdateManager.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Counters shared by reference between the factory, the controller and its updater; each test
// declares them before the manager so they outlive every fake that writes to them.
struct Calls {
    int made = 0;
    int started = 0;
    int checks = 0;
    int backgroundChecks = 0;
};

// startFails makes startUpdater report an error; automatic is what the manager reads to decide
// whether a background check follows a successful start.
class FakeUpdater final : public AutoUpdateUpdater {
public:
    FakeUpdater(Calls& calls, bool startFails, bool automatic)
        : m_calls(calls), m_startFails(startFails), m_automatic(automatic) {}
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return m_automatic; }
    // The attempt is counted before the outcome, so a failing start still shows in started; the
    // error text reappears after "Failed to start updater: " in the manager's lastError.
    std::expected<void, QString> startUpdater() override {
        ++m_calls.started;
        if (m_startFails) {
            return std::unexpected(QStringLiteral("no TLS here."));
        }
        return {};
    }
    void checkForUpdates() override { ++m_calls.checks; }
    void checkForUpdatesInBackground() override { ++m_calls.backgroundChecks; }
    // Public so a test can reach it through manager.controller() and make the updater look busy.
    bool canCheck = true;

private:
    // A reference, so the Calls object must live longer than this updater.
    Calls& m_calls;
    bool m_startFails;
    bool m_automatic;
};

class FakeController final : public AutoUpdateController {
public:
    // The controller owns its updater by value, and updater() hands out a reference to it, so the
    // updater lives exactly as long as the controller the manager keeps.
    FakeController(Calls& calls, bool startFails, bool automatic) : m_updater(calls, startFails, automatic) {}
    AutoUpdateUpdater& updater() override { return m_updater; }
    FakeUpdater m_updater;
};

// Each call of the returned factory counts one more made controller; calls is captured by
// reference, so it must outlive the manager holding the factory.
AutoUpdateManager::ControllerFactory factory(Calls& calls, bool startFails = false, bool automatic = true) {
    return [&calls, startFails, automatic] {
        ++calls.made;
        return std::make_unique<FakeController>(calls, startFails, automatic);
    };
}

// A present configuration, so start goes on to ask the factory for a controller.
const AutoUpdateConfiguration kConfiguration{QUrl(QStringLiteral("https://u.example.com/feed.xml")),
                                             QStringLiteral("0123456789abcdef")};

TEST(AutoUpdateManagerTest, StartsOnceAndChecksInTheBackgroundOnce) {
    Calls calls;
    AutoUpdateManager manager(kConfiguration, factory(calls));
    manager.checkForUpdates();
    EXPECT_EQ(calls.checks, 0) << "a check before the start does nothing";
    EXPECT_FALSE(manager.canCheckNow());

    int changes = 0;
    // Connected after the early check, so changes counts only what the two starts emit: one
    // change, not two.
    QObject::connect(&manager, &AutoUpdateManager::changed, [&] { ++changes; });
    manager.start();
    manager.start();
    EXPECT_EQ(calls.made, 1);
    EXPECT_EQ(calls.started, 1);
    EXPECT_EQ(calls.backgroundChecks, 1);
    EXPECT_TRUE(manager.enabled());
    EXPECT_FALSE(manager.lastError());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(manager.canCheckNow());
    manager.checkForUpdates();
    EXPECT_EQ(calls.checks, 1);

    // The cast holds because this test's factory only ever makes FakeController.
    static_cast<FakeController*>(manager.controller())->m_updater.canCheck = false;
    EXPECT_FALSE(manager.canCheckNow());
    manager.checkForUpdates();
    EXPECT_EQ(calls.checks, 1) << "no check while another runs";
}

TEST(AutoUpdateManagerTest, WithoutAutomaticChecksStartsWithoutChecking) {
    Calls calls;
    AutoUpdateManager manager(kConfiguration, factory(calls, false, false));
    manager.start();
    EXPECT_TRUE(manager.enabled());
    EXPECT_EQ(calls.backgroundChecks, 0);
}

TEST(AutoUpdateManagerTest, MissingConfigurationRecordsWhyAndMakesNoController) {
    Calls calls;
    AutoUpdateManager manager(std::nullopt, factory(calls));
    manager.start();
    EXPECT_FALSE(manager.enabled());
    EXPECT_EQ(manager.lastError(),
              QStringLiteral("Auto-update disabled: missing UpdateFeedURL/UpdatePublicEDKey."));
    EXPECT_EQ(calls.made, 0);
    EXPECT_EQ(manager.controller(), nullptr);
    EXPECT_FALSE(manager.canCheckNow());
}

// After one failed start, the second call neither asks the factory again nor calls startUpdater;
// the controller is kept, but no check of either kind reaches it.
TEST(AutoUpdateManagerTest, AFailedStartIsNotRetried) {
    Calls calls;
    AutoUpdateManager manager(kConfiguration, factory(calls, true));
    manager.start();
    manager.start();
    EXPECT_EQ(calls.started, 1);
    EXPECT_FALSE(manager.enabled());
    EXPECT_EQ(manager.lastError(), QStringLiteral("Failed to start updater: no TLS here."));
    EXPECT_NE(manager.controller(), nullptr) << "the controller stays";
    EXPECT_FALSE(manager.canCheckNow());
    manager.checkForUpdates();
    EXPECT_EQ(calls.checks, 0);
    EXPECT_EQ(calls.backgroundChecks, 0);
}

// The warnings Qt's categories log while it lives, as "category: text".
class WarningCapture {
public:
    // The handler is a captureless lambda, so it can be passed as a plain function pointer; it
    // reaches this object's vector through the static pointer instead, which lets only one capture
    // be active at a time.
    WarningCapture() {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Debug and info messages are dropped; for example, a warning "x" in category
                // "a.b" is recorded as "a.b: x".
                if (type != QtDebugMsg && type != QtInfoMsg) {
                    s_lines->push_back(std::string(context.category) + ": " + text.toStdString());
                }
            });
    }
    // Puts back whatever handler was installed before this one, then clears the pointer so that no
    // message can write into the destroyed vector.
    ~WarningCapture() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    inline static std::vector<std::string>* s_lines = nullptr;
    std::vector<std::string> m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Three different ways for start to fail; starting twice must still leave exactly one line, and
// that line names the category and the cause.
TEST(AutoUpdateManagerTest, AStartThatFailsIsLoggedOnceWithItsCauseUnderUpdates) {
    const struct {
        const char* label;
        bool configured;
        bool makesController;
        const char* line;
    } cases[] = {
        {"no configuration", false, true,
         "VuzadAdoze.updates: Auto-update disabled: the update configuration is missing or invalid"},
        {"no updater", true, false, "VuzadAdoze.updates: Failed to start updater: no updater could be made"},
        {"the updater fails", true, true, "VuzadAdoze.updates: Failed to start updater: no TLS here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Calls calls;
        // A factory that returns no controller at all, for the "no updater could be made" path.
        AutoUpdateManager::ControllerFactory noController = [] { return nullptr; };
        AutoUpdateManager manager(c.configured ? std::optional(kConfiguration) : std::nullopt,
                                  c.makesController ? factory(calls, true) : noController);
        // Created after the manager, so only messages from the two starts are captured.
        WarningCapture log;
        manager.start();
        manager.start();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
