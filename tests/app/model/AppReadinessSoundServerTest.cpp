// The readiness area alone on a sound server the test sets by hand: the microphones it lists, a
// stored microphone that goes away or is not known yet, and the permission guide.
#include "app/model/AppReadiness.h"

#include "CountingTimer.h"
#include "FakeSoundServerMonitor.h"
#include "QtPrinters.h"
#include "ReadinessAlone.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakePermissionAssistant;
using test::FakeSoundServerMonitor;
using test::ReadinessAlone;
using V = CapturePermissionValue;

// Two ordinary microphones the fake monitor can list. Tests swap them in and out of its device
// list to make one appear or vanish.
const AudioInputDevice kHeadset{"alsa_input.usb-headset", "USB Headset", false};
const AudioInputDevice kBuiltIn{"alsa_input.pci-builtin", "Built-in Audio", false};

// The area on a monitor and an assistant the test holds.
struct SoundServer {
    // Fresh fakes for each SoundServer, held by shared pointers so the test and the area built
    // from setup() reach the same monitor. Changing devices or permissions here and then calling
    // announce() is what the area sees.
    std::shared_ptr<FakeSoundServerMonitor> monitor = std::make_shared<FakeSoundServerMonitor>();
    std::shared_ptr<FakePermissionAssistant> assistant = std::make_shared<FakePermissionAssistant>();

    // Builds an area setup wired to this object's fakes. The language decides how names sort and
    // what the banners say, so pt-BR yields the Portuguese banner. Callers add stored, timers or
    // adjust to the returned value before building the area.
    ReadinessAlone::Setup setup(std::vector<std::string> languages = {"en-US"}) const {
        return {.languages = std::move(languages), .assistant = assistant, .monitor = monitor};
    }
};

// Stores `microphone` as the chosen one before the area reads its choices.
std::function<void(QSettings&)> storedMicrophone(const AudioInputDevice& microphone) {
    // Captures the id by value, so the returned function stays usable after the caller's device is
    // gone. The area's setup runs it on its QSettings before reading its choices.
    return [id = microphone.id](QSettings& settings) {
        settings.setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                          QString::fromStdString(id));
    };
}

// Keeps only the ids, in order, so expectations check order and membership without names or
// default flags.
std::vector<std::string> ids(const std::vector<AudioInputDevice>& inputs) {
    std::vector<std::string> result;
    for (const auto& input : inputs) {
        result.push_back(input.id);
    }
    return result;
}

// The newest banner the area raised, or nullopt when none is held. Tests clear the list to check
// that a later step raises none.
std::optional<QString> lastBanner(const ReadinessAlone& area) {
    return area.banners.empty() ? std::nullopt : std::optional<QString>(area.banners.back());
}

// Each case lists devices in the server's order with the ids expected back. System-default always
// leads, then names sort by the language's collation. In en-US that gives 'analog In', 'Boom Arm',
// 'Zither Room', with letter case ignored. In es-ES, accented 'Ángulo' sorts with A and 'Ñandú'
// falls between N and O. Names equal but for case keep the server's order.
TEST(AppReadinessSoundServerTest, MicrophonesAreSortedByNameAfterTheSystemDefault) {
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
        // A fresh server and area per case, so one language's list never carries into the next.
        SoundServer server;
        for (const auto& [id, name] : c.listed) {
            server.monitor->devices.push_back({id, name, false});
        }
        ReadinessAlone area(server.setup({c.language}));
        EXPECT_EQ(ids(area.readiness->audioInputs()), c.expected);
    }
}

TEST(AppReadinessSoundServerTest, ALostMicrophoneFallsBackToTheSystemDefaultOnce) {
    SoundServer server;
    server.monitor->devices = {kHeadset, kBuiltIn};
    auto setup = server.setup({"pt-BR"});
    setup.stored = storedMicrophone(kHeadset);
    ReadinessAlone area(std::move(setup));
    EXPECT_EQ(area.readiness->selectedMicrophoneID().toStdString(), kHeadset.id);
    EXPECT_EQ(lastBanner(area), std::nullopt);

    // Made after construction, so it counts only what the announce below causes: exactly one
    // change when the headset leaves.
    QSignalSpy inputsSpy(area.readiness.get(), &AppReadiness::audioInputsChanged);
    // Dropping the stored headset and announcing stands for a real monitor's news. The area must
    // fall back to system-default, write that to settings and raise the banner in pt-BR.
    server.monitor->devices = {kBuiltIn};
    server.monitor->announce();
    EXPECT_EQ(inputsSpy.count(), 1);
    EXPECT_EQ(area.readiness->selectedMicrophoneID(), QStringLiteral("system-default"));
    EXPECT_EQ(area.settings->value(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey)),
              QStringLiteral("system-default"));
    EXPECT_EQ(lastBanner(area), QStringLiteral("O microfone selecionado não está mais disponível. A "
                                               "gravação usará o Padrão do Sistema."));

    // With the banners cleared, a repeated announce and a full refresh must raise nothing more,
    // because the selection is already system-default.
    area.banners.clear();
    server.monitor->announce();
    area.readiness->refreshRuntimeReadiness();
    EXPECT_EQ(lastBanner(area), std::nullopt);
}

TEST(AppReadinessSoundServerTest, AStoredMicrophoneWaitsForTheFirstLookAtTheServer) {
    SoundServer server;
    // Not looked yet, with restricted access, stands for a monitor that has not seen the server at
    // all. An empty list then proves nothing, so the stored headset must not count as lost.
    server.monitor->looked = false;
    server.monitor->permissions = {V::restricted, V::restricted};
    auto setup = server.setup();
    setup.stored = storedMicrophone(kHeadset);
    ReadinessAlone area(std::move(setup));
    EXPECT_EQ(area.readiness->selectedMicrophoneID().toStdString(), kHeadset.id);
    EXPECT_EQ(lastBanner(area), std::nullopt);

    // The first look lands and lists the headset, so the stored choice is confirmed and no banner
    // appears.
    server.monitor->looked = true;
    server.monitor->devices = {kHeadset};
    server.monitor->permissions = {V::authorized, V::authorized};
    server.monitor->announce();
    EXPECT_EQ(area.readiness->selectedMicrophoneID().toStdString(), kHeadset.id);
    EXPECT_EQ(area.readiness->capturePermissions(), (CapturePermissionState{V::authorized, V::authorized}));
    EXPECT_EQ(ids(area.readiness->audioInputs()), (std::vector<std::string>{"system-default", kHeadset.id}));
    EXPECT_EQ(lastBanner(area), std::nullopt);
}

TEST(AppReadinessSoundServerTest, AFirstLookLandingDuringTheStartUpCheckKeepsTheStoredMicrophone) {
    // The monitor answers late: its first look (which finds the stored headset) lands right after
    // the start-up check's first read of the server, before the check has decided anything.
    struct Case {
        const char* name;
        bool injectedProvider; // the inputs come from a provider, asked after the server is read
    };
    for (const Case c : {Case{"inputs read from the monitor", false}, Case{"inputs from a provider", true}}) {
        SCOPED_TRACE(c.name);
        SoundServer server;
        auto& monitor = *server.monitor;
        monitor.looked = false;
        monitor.permissions = {V::restricted, V::restricted};
        bool landed = false;
        // Lands the look at most once, whichever hook calls it first, so every later read sees the
        // same server state.
        const auto landTheLook = [&] {
            if (!landed) {
                landed = true;
                monitor.looked = true;
                monitor.devices = {kHeadset};
                monitor.permissions = {V::authorized, V::authorized};
            }
        };
        // Filled with the settings file's text right after seeding. The final comparison uses it
        // to prove that start-up rewrote neither the microphone nor the source mode.
        std::string storedBefore;
        auto setup = server.setup();
        setup.stored = [&](QSettings& settings) {
            settings.setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                              QString::fromStdString(kHeadset.id));
            settings.setValue(QString::fromLatin1(AppReadiness::kSelectedSourceModeKey),
                              QStringLiteral("microphoneAndSystem"));
            // Flushes the seeded values to disk so the file read next holds them.
            settings.sync();
            storedBefore = test::readFile(std::filesystem::path(settings.fileName().toStdString()));
        };
        if (c.injectedProvider) {
            // The provider lists what it sees, and the look lands as it answers.
            setup.adjust = [&](ReadinessDependencies& dependencies) {
                // Builds its list from the monitor's devices before landing the look. The first
                // call therefore returns only system-default, while the monitor already reports
                // the headset.
                dependencies.audioInputProvider = [&](AppLanguage) {
                    std::vector<AudioInputDevice> inputs{{"system-default", "System Default", true}};
                    inputs.insert(inputs.end(), monitor.devices.begin(), monitor.devices.end());
                    landTheLook();
                    return inputs;
                };
            };
        } else {
            // Without a provider, the fake calls afterRead once the area has read it. The look
            // then lands between that read and the check's decision.
            monitor.afterRead = landTheLook;
        }
        ReadinessAlone area(std::move(setup));
        // Proves the hook really ran during construction; otherwise the case would not exercise
        // the late look at all.
        ASSERT_TRUE(landed);
        // The look's news reaches the area as the real monitor's would, after the check.
        monitor.announce();

        EXPECT_EQ(lastBanner(area), std::nullopt);
        EXPECT_EQ(area.readiness->selectedMicrophoneID().toStdString(), kHeadset.id);
        EXPECT_EQ(ids(area.readiness->audioInputs()),
                  (std::vector<std::string>{"system-default", kHeadset.id}));
        area.settings->sync();
        // The file is byte for byte as seeded, so the check stored nothing while the look was
        // landing.
        EXPECT_EQ(test::readFile(area.dir / "settings.ini"), storedBefore);
    }
}

TEST(AppReadinessSoundServerTest, AnUnreachableServerLeavesTheStoredMicrophoneAlone) {
    // Looked at, but no server answered (or it refused us): the list is unknown, not empty.
    for (const CapturePermissionValue access : {V::restricted, V::denied}) {
        // Prints the enum as an integer so a failure names its case.
        SCOPED_TRACE(static_cast<int>(access));
        SoundServer server;
        const QString key = QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey);
        // Looked at, with restricted or denied access, means the server did not answer or refused.
        // The empty device list is then unknown, so the stored headset stays in the area and in
        // settings.
        server.monitor->looked = true;
        server.monitor->permissions = {access, access};
        auto setup = server.setup();
        setup.stored = storedMicrophone(kHeadset);
        ReadinessAlone area(std::move(setup));
        server.monitor->announce();
        EXPECT_EQ(area.readiness->selectedMicrophoneID().toStdString(), kHeadset.id);
        EXPECT_EQ(area.settings->value(key).toString().toStdString(), kHeadset.id);
        EXPECT_EQ(lastBanner(area), std::nullopt);
        EXPECT_FALSE(area.readiness->canRecordWithCurrentSetup()) << "the gates still say no";

        // The server comes and lists the headset: it is the one in use.
        server.monitor->permissions = {V::authorized, V::authorized};
        // Listing the headset second shows that the choice is matched by id, not by position.
        server.monitor->devices = {kBuiltIn, kHeadset};
        server.monitor->announce();
        EXPECT_EQ(area.readiness->selectedMicrophoneID().toStdString(), kHeadset.id);
        EXPECT_EQ(lastBanner(area), std::nullopt);
        EXPECT_TRUE(area.readiness->canRecordWithCurrentSetup());
    }
}

TEST(AppReadinessSoundServerTest, ANewOutputClosesTheGuideAndStopsTheRecheck) {
    struct Case {
        const char* name;
        bool announced; // else found by the next tick of the re-check
    };
    for (const Case c : {Case{"announced by the monitor", true}, Case{"found by the re-check", false}}) {
        SCOPED_TRACE(c.name);
        SoundServer server;
        server.monitor->devices = {kHeadset};
        // Microphone granted but screen recording denied keeps the guide needed, so showing it
        // starts the single re-check timer.
        server.monitor->permissions = {V::authorized, V::denied};
        auto timers = std::make_shared<test::TimerCount>();
        auto setup = server.setup();
        setup.timers = test::CountingTimer::factory(timers);
        ReadinessAlone area(std::move(setup));
        area.readiness->setShowPermissionGuide(true);
        EXPECT_EQ(timers->running, 1);
        // A tick with nothing changed leaves the guide up, so the re-check by itself does not
        // close it.
        timers->tickNewest();
        EXPECT_TRUE(area.readiness->showPermissionGuide());
        // Dismissals are counted from here, so the last check proves the guide's closing dismissed
        // the assistant.
        const int dismissalsBefore = server.assistant->dismissals;

        server.monitor->permissions = {V::authorized, V::authorized};
        // Whether the news comes from the monitor or from the timer's next tick, the guide must
        // close, its timer stop (running back to 0) and the assistant be dismissed.
        if (c.announced) {
            server.monitor->announce();
        } else {
            timers->tickNewest();
        }
        EXPECT_FALSE(area.readiness->showPermissionGuide());
        EXPECT_EQ(timers->running, 0);
        EXPECT_GT(server.assistant->dismissals, dismissalsBefore);
    }
}

TEST(AppReadinessSoundServerTest, PermissionRequestsOpenTheGuide) {
    using Panel = PermissionAssisting::Panel;
    SoundServer server;
    server.monitor->devices = {kHeadset};
    ReadinessAlone area(server.setup());

    // Granted or not, the microphone's access is changed in the desktop's settings.
    area.readiness->requestMicrophoneAccess(QRect(1, 2, 3, 4));
    EXPECT_EQ(server.assistant->presented, std::vector<Panel>{Panel::microphone});

    // Before the monitor reports screen recording as denied, this request presents no panel. Once
    // it does, the same request presents the screenRecording panel.
    area.readiness->requestScreenRecordingAccess(std::nullopt);
    EXPECT_EQ(server.assistant->presented, std::vector<Panel>{Panel::microphone});

    server.monitor->permissions.screenRecording = V::denied;
    area.readiness->requestScreenRecordingAccess(std::nullopt);
    EXPECT_EQ(area.readiness->capturePermissions().screenRecording, V::denied);
    EXPECT_EQ(server.assistant->presented, (std::vector<Panel>{Panel::microphone, Panel::screenRecording}));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
