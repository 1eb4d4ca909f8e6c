/*
 * Checks how the app model behaves when its capture readiness comes from a fake sound-server
 * monitor instead of a permission provider. The fixture wires the monitor and a fake permission
 * assistant into the readiness dependencies. Each test sets the monitor's permissions, devices and
 * looked flag before creating the model, and calls announce afterwards to make the model look
 * again. The tests cover which setups may record, start or stop, how a machine with no microphone
 * is confined to system audio, and how start-up alerts and a lost microphone wait behind the
 * banner so that each is shown in turn.
 */
#include "app/model/AppModel.h"

#include "app/model/FallbackStoreDirectory.h"

#include "AppModelFixture.h"
#include "FakeSoundServerMonitor.h"
#include "QtPrinters.h"
#include "support/LibrarySamples.h"

#include <QSignalSpy>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::AppModelFixture;
using test::FakePermissionAssistant;
using test::FakeSoundServerMonitor;
using V = CapturePermissionValue;

// These are the two devices the monitor can list. kHeadset's id is also stored as the chosen
// microphone, so swapping the list to kBuiltIn makes the chosen device vanish.
const AudioInputDevice kHeadset{"alsa_input.usb-headset", "USB Headset", false};
const AudioInputDevice kBuiltIn{"alsa_input.pci-builtin", "Built-in Audio", false};

// The monitor and assistant are held in shared pointers, so a test keeps its handles after passing
// them to the model and can change what the monitor reports later.
struct SoundServerFixture : AppModelFixture {
    std::shared_ptr<FakeSoundServerMonitor> monitor = std::make_shared<FakeSoundServerMonitor>();
    std::shared_ptr<FakePermissionAssistant> assistant = std::make_shared<FakePermissionAssistant>();

    // Clearing the capture permission provider makes readiness read the monitor. On a creation
    // error this records a non-fatal failure with the error text and returns null, which callers
    // then stop on with ASSERT_TRUE.
    std::unique_ptr<AppModel> createOnMonitor(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps = dependencies(std::move(languages));
        deps.readiness.capturePermissionProvider = nullptr; // read the monitor
        deps.readiness.soundServerMonitor = monitor;
        deps.readiness.permissionAssistant = assistant;
        auto model = AppModel::create(std::move(deps));
        if (!model) {
            ADD_FAILURE() << model.error().toStdString();
            return nullptr;
        }
        return std::move(*model);
    }
};

// Each row sets permissions, whether a microphone is listed, the mode, busy, stopping and a
// running session, then checks the three gates. A missing microphone blocks only the modes that
// use it. A denied second (screen-recording) value blocks the combined mode but not microphone
// alone. Busy or stopping leaves canRecord true while turning start off.
TEST(AppModelSoundServerTest, RecordingGates) {
    const Uuid running = Uuid::generate();
    struct Case {
        const char* name;
        SourceMode mode;
        CapturePermissionState permissions;
        bool hasMicrophone;
        bool busy;
        bool stopping;
        bool capturing;
        bool canRecord;
        bool canStart;
        bool canStop;
    };
    const Case cases[] = {
        {"all granted",
         SourceMode::microphoneAndSystem,
         {V::authorized, V::authorized},
         true,
         false,
         false,
         false,
         true,
         true,
         false},
        {"no microphone, both",
         SourceMode::microphoneAndSystem,
         {V::authorized, V::authorized},
         false,
         false,
         false,
         false,
         false,
         true,
         false},
        {"no microphone, microphone",
         SourceMode::microphone,
         {V::authorized, V::authorized},
         false,
         false,
         false,
         false,
         false,
         true,
         false},
        {"no microphone, system audio",
         SourceMode::systemAudio,
         {V::authorized, V::authorized},
         false,
         false,
         false,
         false,
         true,
         true,
         false},
        {"no output monitor",
         SourceMode::microphoneAndSystem,
         {V::authorized, V::denied},
         true,
         false,
         false,
         false,
         false,
         true,
         false},
        {"microphone only without system audio",
         SourceMode::microphone,
         {V::authorized, V::denied},
         true,
         false,
         false,
         false,
         true,
         true,
         false},
        {"no server",
         SourceMode::systemAudio,
         {V::restricted, V::restricted},
         true,
         false,
         false,
         false,
         false,
         true,
         false},
        // A server that refuses this client cannot be staged on a real one.
        {"server refuses us",
         SourceMode::microphone,
         {V::denied, V::denied},
         true,
         false,
         false,
         false,
         false,
         true,
         false},
        {"busy",
         SourceMode::microphoneAndSystem,
         {V::authorized, V::authorized},
         true,
         true,
         false,
         false,
         true,
         false,
         false},
        {"capture running",
         SourceMode::microphoneAndSystem,
         {V::authorized, V::authorized},
         true,
         false,
         false,
         true,
         true,
         false,
         true},
        {"capture stopping",
         SourceMode::microphoneAndSystem,
         {V::authorized, V::authorized},
         true,
         false,
         true,
         true,
         true,
         false,
         false},
    };
    // A fresh fixture per row keeps monitor state and settings from leaking between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundServerFixture fixture;
        fixture.monitor->permissions = c.permissions;
        if (c.hasMicrophone) {
            fixture.monitor->devices = {kHeadset};
        }
        auto model = fixture.createOnMonitor();
        ASSERT_TRUE(model);
        model->readiness().setSelectedSourceMode(c.mode);
        model->setIsBusy(c.busy);
        model->recording().setIsStoppingRecording(c.stopping);
        // A session ID is what marks capture as running. With stopping also set, canStopRecording
        // is false, as the last row shows.
        model->recording().setRecordingSessionID(c.capturing ? std::optional<Uuid>(running) : std::nullopt);
        EXPECT_EQ(model->readiness().canRecordWithCurrentSetup(), c.canRecord);
        EXPECT_EQ(model->recording().canStartRecording(), c.canStart);
        EXPECT_EQ(model->recording().canStopRecording(), c.canStop);
    }
}

// No devices are set, so the only input is the System Default entry, which does not count as a
// microphone. Only systemAudio has its required input.
TEST(AppModelSoundServerTest, AMachineWithoutMicrophoneCanOnlyRecordSystemAudio) {
    SoundServerFixture fixture;
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->readiness().audioInputs().size(), 1u);
    EXPECT_TRUE(model->readiness().audioInputs().front().isSystemDefault);
    EXPECT_EQ(model->readiness().audioInputs().front().name, "System Default");
    EXPECT_FALSE(model->readiness().hasRequiredAudioInput(SourceMode::microphone));
    EXPECT_FALSE(model->readiness().hasRequiredAudioInput(SourceMode::microphoneAndSystem));
    EXPECT_TRUE(model->readiness().hasRequiredAudioInput(SourceMode::systemAudio));

    // With every permission granted a start in a microphone mode shows the guide and records
    // nothing, and the guide stays up.
    for (const SourceMode mode : {SourceMode::microphone, SourceMode::microphoneAndSystem}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        model->readiness().setShowPermissionGuide(false);
        model->readiness().setSelectedSourceMode(mode);
        // canStartRecording still holds, yet startRecording opens the guide instead of creating a
        // session and leaves the model not busy. A refresh keeps the guide open because the mode
        // still lacks its input.
        ASSERT_TRUE(model->recording().canStartRecording());
        model->recording().startRecording();
        EXPECT_TRUE(model->readiness().showPermissionGuide());
        EXPECT_TRUE(model->library().sessions().empty());
        EXPECT_FALSE(model->isBusy());
        model->readiness().refreshPermissions();
        EXPECT_TRUE(model->readiness().showPermissionGuide());
    }
    // No dismissal reaches the assistant while a microphone mode is chosen.
    EXPECT_EQ(fixture.assistant->dismissals, 0);

    // Switching to systemAudio and refreshing lets the guide close, and that close is the single
    // dismissal passed to the assistant.
    model->readiness().setSelectedSourceMode(SourceMode::systemAudio);
    model->readiness().refreshPermissions();
    EXPECT_FALSE(model->readiness().showPermissionGuide());
    EXPECT_EQ(fixture.assistant->dismissals, 1);
}

TEST(AppModelSoundServerTest, EveryAlertOfTheLaunchIsShownInTurn) {
    // The default root refused, an unreadable list in the fallback folder, and the stored
    // microphone found gone once the monitor has had its look.
    SoundServerFixture fixture;
    fixture.defaultRootFails = true;
    const auto fallback = fixture.cacheDirectory / FallbackStoreDirectory::kName;
    std::filesystem::create_directories(fallback);
    // The fallback folder is made owner-only beforehand so that it is accepted. The unreadable
    // list placed in it is then what the model sets aside.
    ASSERT_EQ(::chmod(fallback.c_str(), 0700), 0);
    test::writeFile(fallback / "sessions-v1.json", "{ not a session list");
    fixture.settings->setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                               QString::fromStdString(kHeadset.id));
    // While looked is false at creation, the stored headset is not yet judged missing. Setting
    // looked and announcing makes the model see only kBuiltIn and fall back to system-default.
    fixture.monitor->looked = false;
    fixture.monitor->devices = {kBuiltIn};
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);
    fixture.monitor->looked = true;
    fixture.monitor->announce();
    EXPECT_EQ(model->readiness().selectedMicrophoneID(), QStringLiteral("system-default"));

    std::vector<QString> shown;
    // Each clear should surface the next queued alert. The cap of five ends the loop if alerts
    // kept coming back, so the count check fails instead of the test hanging.
    while (model->bannerMessage() && shown.size() < 5) {
        shown.push_back(*model->bannerMessage());
        model->setBannerMessage(std::nullopt);
        // Later looks find the same: nothing is asked twice.
        fixture.monitor->announce();
    }
    ASSERT_EQ(shown.size(), 3u);
    // The expected order is the storage fallback first, then the set-aside list (found by its
    // .unreadable- file name), then the lost microphone.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Storage failed: "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("sessions-v1.json.unreadable-"))) << shown[1].toStdString();
    EXPECT_EQ(shown[2], QStringLiteral("The selected microphone is no longer available. Recording will use "
                                       "System Default."));
}

TEST(AppModelSoundServerTest, AQueuedAlertOutlastsBannersThatReplaceEachOther) {
    const QString lost =
        QStringLiteral("The selected microphone is no longer available. Recording will use System Default.");
    SoundServerFixture fixture;
    fixture.settings->setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                               QString::fromStdString(kHeadset.id));
    fixture.monitor->devices = {kHeadset};
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);

    // A failure's banner is open when the microphone goes: the lost microphone waits behind it.
    model->setBannerMessage(QStringLiteral("Memo failed."));
    // Only the headset was listed at creation, so dropping it here and announcing is what raises
    // the lost-microphone alert.
    fixture.monitor->devices = {kBuiltIn};
    fixture.monitor->announce();
    EXPECT_EQ(model->bannerMessage(), QStringLiteral("Memo failed."));
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(model->bannerMessage(), lost);

    // Banners of a road still replace one another, but not the queued alert: it comes back.
    QSignalSpy spy(model.get(), &AppModel::bannerMessageChanged);
    model->setBannerMessage(QStringLiteral("Stop failed."));
    model->setBannerMessage(QStringLiteral("Storage failed."));
    // The two direct replacements emit two change signals, and the queued alert does not appear
    // between them.
    EXPECT_EQ(spy.count(), 2);
    // Clearing the last plain banner brings the queued alert back. Clearing that one leaves no
    // banner at all.
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(model->bannerMessage(), lost);
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
