#include "app/model/AppModel.h"

#include "app/model/FallbackStoreDirectory.h"

#include "AppModelFixture.h"
#include "CountingTimer.h"
#include "FakeSoundServerMonitor.h"
#include "QtPrinters.h"
#include "support/LibrarySamples.h"

#include <QSignalSpy>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::AppModelFixture;
using test::FakePermissionAssistant;
using test::FakeSoundServerMonitor;
using V = CapturePermissionValue;

const AudioInputDevice kHeadset{"alsa_input.usb-headset", "USB Headset", false};
const AudioInputDevice kBuiltIn{"alsa_input.pci-builtin", "Built-in Audio", false};

struct SoundServerFixture : AppModelFixture {
    std::shared_ptr<FakeSoundServerMonitor> monitor = std::make_shared<FakeSoundServerMonitor>();
    std::shared_ptr<FakePermissionAssistant> assistant = std::make_shared<FakePermissionAssistant>();

    std::unique_ptr<AppModel> createOnMonitor(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps = dependencies(std::move(languages));
        deps.capturePermissionProvider = nullptr; // read the monitor
        deps.soundServerMonitor = monitor;
        deps.permissionAssistant = assistant;
        auto model = AppModel::create(std::move(deps));
        if (!model) {
            ADD_FAILURE() << model.error().toStdString();
            return nullptr;
        }
        return std::move(*model);
    }
};

std::vector<std::string> ids(const std::vector<AudioInputDevice>& inputs) {
    std::vector<std::string> result;
    for (const auto& input : inputs) {
        result.push_back(input.id);
    }
    return result;
}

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
        model->recording().setRecordingSessionID(c.capturing ? std::optional<Uuid>(running) : std::nullopt);
        EXPECT_EQ(model->readiness().canRecordWithCurrentSetup(), c.canRecord);
        EXPECT_EQ(model->recording().canStartRecording(), c.canStart);
        EXPECT_EQ(model->recording().canStopRecording(), c.canStop);
    }
}

TEST(AppModelSoundServerTest, TheGatesFollowTheRunningCaptureWhateverIsSelected) {
    SoundServerFixture fixture;
    fixture.monitor->devices = {kHeadset};
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);
    RecordingSession finished = test::fullSession("Finished", "2026-02-01T12:00:00Z");
    RecordingSession running = test::fullSession("Running", "2026-02-01T13:00:00Z");
    running.state = ProcessingState::recording;
    model->library().updateSession(finished);
    model->library().updateSession(running);
    struct Case {
        const char* name;
        std::optional<Uuid> selected;
        std::optional<Uuid> capturing;
        bool canStart;
        bool canStop;
    };
    const Case cases[] = {
        {"capture runs, another session selected", finished.id, running.id, false, true},
        {"capture runs, nothing selected", std::nullopt, running.id, false, true},
        {"capture runs, its session selected", running.id, running.id, false, true},
        {"no capture, a session still marked recording selected", running.id, std::nullopt, false, false},
        {"no capture, a finished session selected", finished.id, std::nullopt, true, false},
        {"no capture, nothing selected", std::nullopt, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->library().setSelectedSessionID(c.selected);
        model->recording().setRecordingSessionID(c.capturing);
        EXPECT_EQ(model->recording().canStartRecording(), c.canStart);
        EXPECT_EQ(model->recording().canStopRecording(), c.canStop);
    }
}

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
        ASSERT_TRUE(model->recording().canStartRecording());
        model->recording().startRecording();
        EXPECT_TRUE(model->readiness().showPermissionGuide());
        EXPECT_TRUE(model->library().sessions().empty());
        EXPECT_FALSE(model->isBusy());
        model->readiness().refreshPermissions();
        EXPECT_TRUE(model->readiness().showPermissionGuide());
    }
    EXPECT_EQ(fixture.assistant->dismissals, 0);

    model->readiness().setSelectedSourceMode(SourceMode::systemAudio);
    model->readiness().refreshPermissions();
    EXPECT_FALSE(model->readiness().showPermissionGuide());
    EXPECT_EQ(fixture.assistant->dismissals, 1);
}

TEST(AppModelSoundServerTest, MicrophonesAreSortedByNameAfterTheSystemDefault) {
    struct Case {
        const char* language;
        std::vector<std::pair<std::string, std::string>> listed; // id, name in the server's order
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"en-US",
         {{"z", "Zither Room"}, {"a", "analog In"}, {"b", "Boom Arm"}},
         {"system-default", "a", "b", "z"}},
        // Equal but for letter case: the server's order stays.
        {"en-US", {{"second", "USB MIC"}, {"first", "usb mic"}}, {"system-default", "second", "first"}},
        {"es-ES",
         {{"z", "Zócalo"}, {"n", "Ñandú"}, {"o", "Oído"}, {"a", "Ángulo"}},
         {"system-default", "a", "n", "o", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SoundServerFixture fixture;
        for (const auto& [id, name] : c.listed) {
            fixture.monitor->devices.push_back({id, name, false});
        }
        auto model = fixture.createOnMonitor({c.language});
        ASSERT_TRUE(model);
        EXPECT_EQ(ids(model->readiness().audioInputs()), c.expected);
    }
}

TEST(AppModelSoundServerTest, ALostMicrophoneFallsBackToTheSystemDefaultOnce) {
    SoundServerFixture fixture;
    fixture.settings->setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                               QString::fromStdString(kHeadset.id));
    fixture.monitor->devices = {kHeadset, kBuiltIn};
    auto model = fixture.createOnMonitor({"pt-BR"});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->readiness().selectedMicrophoneID().toStdString(), kHeadset.id);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    QSignalSpy inputsSpy(&model->readiness(), &AppReadiness::audioInputsChanged);
    fixture.monitor->devices = {kBuiltIn};
    fixture.monitor->announce();
    EXPECT_EQ(inputsSpy.count(), 1);
    EXPECT_EQ(model->readiness().selectedMicrophoneID(), QStringLiteral("system-default"));
    EXPECT_EQ(fixture.settings->value(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey)),
              QStringLiteral("system-default"));
    EXPECT_EQ(model->bannerMessage(), QStringLiteral("O microfone selecionado não está mais disponível. A "
                                                     "gravação usará o Padrão do Sistema."));

    model->setBannerMessage(std::nullopt);
    fixture.monitor->announce();
    model->readiness().refreshRuntimeReadiness();
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

TEST(AppModelSoundServerTest, EveryAlertOfTheLaunchIsShownInTurn) {
    // The default root refused, an unreadable list in the fallback folder, and the stored
    // microphone found gone once the monitor has had its look.
    SoundServerFixture fixture;
    fixture.defaultRootFails = true;
    const auto fallback = fixture.cacheDirectory / FallbackStoreDirectory::kName;
    std::filesystem::create_directories(fallback);
    ASSERT_EQ(::chmod(fallback.c_str(), 0700), 0);
    test::writeFile(fallback / "sessions-v1.json", "{ not a session list");
    fixture.settings->setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                               QString::fromStdString(kHeadset.id));
    fixture.monitor->looked = false;
    fixture.monitor->devices = {kBuiltIn};
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);
    fixture.monitor->looked = true;
    fixture.monitor->announce();
    EXPECT_EQ(model->readiness().selectedMicrophoneID(), QStringLiteral("system-default"));

    std::vector<QString> shown;
    while (model->bannerMessage() && shown.size() < 5) {
        shown.push_back(*model->bannerMessage());
        model->setBannerMessage(std::nullopt);
        // Later looks find the same: nothing is asked twice.
        fixture.monitor->announce();
    }
    ASSERT_EQ(shown.size(), 3u);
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
    fixture.monitor->devices = {kBuiltIn};
    fixture.monitor->announce();
    EXPECT_EQ(model->bannerMessage(), QStringLiteral("Memo failed."));
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(model->bannerMessage(), lost);

    // Banners of a road still replace one another, but not the queued alert: it comes back.
    QSignalSpy spy(model.get(), &AppModel::bannerMessageChanged);
    model->setBannerMessage(QStringLiteral("Stop failed."));
    model->setBannerMessage(QStringLiteral("Storage failed."));
    EXPECT_EQ(spy.count(), 2);
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(model->bannerMessage(), lost);
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

TEST(AppModelSoundServerTest, AStoredMicrophoneWaitsForTheFirstLookAtTheServer) {
    SoundServerFixture fixture;
    fixture.settings->setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                               QString::fromStdString(kHeadset.id));
    fixture.monitor->looked = false;
    fixture.monitor->permissions = {V::restricted, V::restricted};
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->readiness().selectedMicrophoneID().toStdString(), kHeadset.id);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    fixture.monitor->looked = true;
    fixture.monitor->devices = {kHeadset};
    fixture.monitor->permissions = {V::authorized, V::authorized};
    fixture.monitor->announce();
    EXPECT_EQ(model->readiness().selectedMicrophoneID().toStdString(), kHeadset.id);
    EXPECT_EQ(model->readiness().capturePermissions(),
              (CapturePermissionState{V::authorized, V::authorized}));
    EXPECT_EQ(ids(model->readiness().audioInputs()),
              (std::vector<std::string>{"system-default", kHeadset.id}));
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

TEST(AppModelSoundServerTest, AFirstLookLandingDuringTheStartUpCheckKeepsTheStoredMicrophone) {
    // The monitor answers late: its first look (which finds the stored headset) lands right after
    // the start-up check's first read of the server, before the check has decided anything.
    struct Case {
        const char* name;
        bool injectedProvider; // the inputs come from a provider, asked after the server is read
    };
    for (const Case c : {Case{"inputs read from the monitor", false}, Case{"inputs from a provider", true}}) {
        SCOPED_TRACE(c.name);
        SoundServerFixture fixture;
        const QString key = QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey);
        fixture.settings->setValue(key, QString::fromStdString(kHeadset.id));
        fixture.settings->setValue(QString::fromLatin1(AppReadiness::kSelectedSourceModeKey),
                                   QStringLiteral("microphoneAndSystem"));
        fixture.settings->sync();
        const std::string storedBefore = test::readFile(fixture.dir / "settings.ini");

        auto& monitor = *fixture.monitor;
        monitor.looked = false;
        monitor.permissions = {V::restricted, V::restricted};
        bool landed = false;
        const auto landTheLook = [&] {
            if (!landed) {
                landed = true;
                monitor.looked = true;
                monitor.devices = {kHeadset};
                monitor.permissions = {V::authorized, V::authorized};
            }
        };
        AppModelDependencies deps = fixture.dependencies();
        deps.capturePermissionProvider = nullptr;
        deps.soundServerMonitor = fixture.monitor;
        deps.permissionAssistant = fixture.assistant;
        if (c.injectedProvider) {
            // The provider lists what it sees, and the look lands as it answers.
            deps.audioInputProvider = [&](AppLanguage) {
                std::vector<AudioInputDevice> inputs{{"system-default", "System Default", true}};
                inputs.insert(inputs.end(), monitor.devices.begin(), monitor.devices.end());
                landTheLook();
                return inputs;
            };
        } else {
            monitor.afterRead = landTheLook;
        }
        auto created = AppModel::create(std::move(deps));
        ASSERT_TRUE(created) << created.error().toStdString();
        auto model = std::move(*created);
        ASSERT_TRUE(landed);
        // The look's news reaches the model as the real monitor's would, after the check.
        monitor.announce();

        EXPECT_EQ(model->bannerMessage(), std::nullopt);
        EXPECT_EQ(model->readiness().selectedMicrophoneID().toStdString(), kHeadset.id);
        EXPECT_EQ(ids(model->readiness().audioInputs()),
                  (std::vector<std::string>{"system-default", kHeadset.id}));
        fixture.settings->sync();
        EXPECT_EQ(test::readFile(fixture.dir / "settings.ini"), storedBefore);
    }
}

TEST(AppModelSoundServerTest, AnUnreachableServerLeavesTheStoredMicrophoneAlone) {
    // Looked at, but no server answered (or it refused us): the list is unknown, not empty.
    for (const CapturePermissionValue access : {V::restricted, V::denied}) {
        SCOPED_TRACE(static_cast<int>(access));
        SoundServerFixture fixture;
        const QString key = QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey);
        fixture.settings->setValue(key, QString::fromStdString(kHeadset.id));
        fixture.monitor->looked = true;
        fixture.monitor->permissions = {access, access};
        auto model = fixture.createOnMonitor();
        ASSERT_TRUE(model);
        fixture.monitor->announce();
        EXPECT_EQ(model->readiness().selectedMicrophoneID().toStdString(), kHeadset.id);
        EXPECT_EQ(fixture.settings->value(key).toString().toStdString(), kHeadset.id);
        EXPECT_EQ(model->bannerMessage(), std::nullopt);
        EXPECT_FALSE(model->readiness().canRecordWithCurrentSetup()) << "the gates still say no";

        // The server comes and lists the headset: it is the one in use.
        fixture.monitor->permissions = {V::authorized, V::authorized};
        fixture.monitor->devices = {kBuiltIn, kHeadset};
        fixture.monitor->announce();
        EXPECT_EQ(model->readiness().selectedMicrophoneID().toStdString(), kHeadset.id);
        EXPECT_EQ(model->bannerMessage(), std::nullopt);
        EXPECT_TRUE(model->readiness().canRecordWithCurrentSetup());
    }
}

TEST(AppModelSoundServerTest, ANewOutputClosesTheGuideAndStopsTheRecheck) {
    struct Case {
        const char* name;
        bool announced; // else found by the next tick of the re-check
    };
    for (const Case c : {Case{"announced by the monitor", true}, Case{"found by the re-check", false}}) {
        SCOPED_TRACE(c.name);
        SoundServerFixture fixture;
        fixture.monitor->devices = {kHeadset};
        fixture.monitor->permissions = {V::authorized, V::denied};
        auto timers = std::make_shared<test::TimerCount>();
        AppModelDependencies deps = fixture.dependencies();
        deps.capturePermissionProvider = nullptr;
        deps.soundServerMonitor = fixture.monitor;
        deps.permissionAssistant = fixture.assistant;
        deps.timerFactory = test::CountingTimer::factory(timers);
        auto created = AppModel::create(std::move(deps));
        ASSERT_TRUE(created);
        auto& model = *created;
        model->readiness().setShowPermissionGuide(true);
        EXPECT_EQ(timers->running, 1);
        timers->tickNewest();
        EXPECT_TRUE(model->readiness().showPermissionGuide());
        const int dismissalsBefore = fixture.assistant->dismissals;

        fixture.monitor->permissions = {V::authorized, V::authorized};
        if (c.announced) {
            fixture.monitor->announce();
        } else {
            timers->tickNewest();
        }
        EXPECT_FALSE(model->readiness().showPermissionGuide());
        EXPECT_EQ(timers->running, 0);
        EXPECT_GT(fixture.assistant->dismissals, dismissalsBefore);
    }
}

TEST(AppModelSoundServerTest, PermissionRequestsOpenTheGuide) {
    using Panel = PermissionAssisting::Panel;
    SoundServerFixture fixture;
    fixture.monitor->devices = {kHeadset};
    auto model = fixture.createOnMonitor();
    ASSERT_TRUE(model);

    // Granted or not, the microphone's access is changed in the desktop's settings.
    model->readiness().requestMicrophoneAccess(QRect(1, 2, 3, 4));
    EXPECT_EQ(fixture.assistant->presented, std::vector<Panel>{Panel::microphone});

    model->readiness().requestScreenRecordingAccess(std::nullopt);
    EXPECT_EQ(fixture.assistant->presented, std::vector<Panel>{Panel::microphone});

    fixture.monitor->permissions.screenRecording = V::denied;
    model->readiness().requestScreenRecordingAccess(std::nullopt);
    EXPECT_EQ(model->readiness().capturePermissions().screenRecording, V::denied);
    EXPECT_EQ(fixture.assistant->presented, (std::vector<Panel>{Panel::microphone, Panel::screenRecording}));
}

} // namespace
} // namespace vz
