#pragma once

#include "app/model/AppModel.h"
#include "platform/speech/SpeechModelStore.h"
#include "support/HeadlessSoundServer.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/TinyWhisperModel.h"
#include "support/X11Probe.h"
#include "support/WaitUntil.h"
#include "support/XvfbDisplay.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/VuzadAdozeApp.h"

#include <QAbstractButton>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace vz::test {

// One private desktop and home per test, for the program as its entry point builds it: a home
// with its XDG folders, English texts, a light appearance without motion, the small speech model,
// an X display with a window manager, a session bus and a sound server. Members made by a derived
// fixture go before these, so the program ends before its desktop does.
class PrivateDesktopTest : public ::testing::Test {
protected:
    // A loaded two-core machine can take seconds to map a window or reconnect to a server.
    static constexpr std::chrono::milliseconds kDesktopWait{20000};

    explicit PrivateDesktopTest(const char* folderName) : dir(folderName) {}

    void SetUp() override {
        home = dir / "home";
        std::filesystem::create_directories(home);
        set("HOME", home.string());
        set("XDG_CONFIG_HOME", (home / ".config").string());
        set("XDG_DATA_HOME", (home / ".local/share").string());
        set("XDG_CACHE_HOME", (home / ".cache").string());
        set("LANGUAGE", "en_US");
        set("LANG", "en_US.UTF-8");
        set(SpeechModelStore::kHubUrlVariable, "http://127.0.0.1:9");
        set("VZ_APPEARANCE", "light");
        set("VZ_REDUCE_MOTION", "1");
        set("QT_MEDIA_BACKEND", "ffmpeg");
        set("QT_QPA_PLATFORM", "xcb");
        unset("XDG_CURRENT_DESKTOP");
        // A recording's stop runs the speech step on the small model.
        const auto modelPath =
            SpeechModelStore::standard().whisperModelPath(AppSpeechModel::kWhisperModelName);
        ASSERT_TRUE(modelPath);
        std::filesystem::create_directories(modelPath->parent_path());
        ASSERT_TRUE(writeTinyWhisperModel(*modelPath));

        std::string error;
        display = XvfbDisplay::start(error);
        ASSERT_TRUE(display) << error;
        set("DISPLAY", display->display());
        bus = PrivateSessionBus::start(error);
        ASSERT_TRUE(bus) << error;
        set("DBUS_SESSION_BUS_ADDRESS", bus->address());
        sound = HeadlessSoundServer::start(error);
        ASSERT_TRUE(sound) << error;
        probe = X11Probe::connect(display->display());
        ASSERT_TRUE(probe);
    }

    void set(const std::string& name, const std::string& value) { environment.emplace_back(name, value); }
    void unset(const std::string& name) { environment.emplace_back(name, std::nullopt); }

    // Waits until the window manager has handled what this process asked of it so far.
    void settleTheWindowManager() {
        ASSERT_TRUE(drainPostedEvents(kDesktopWait));
        QGuiApplication::sync();
        ASSERT_TRUE(probe->syncWithWindowManager(kDesktopWait)) << "the window manager answers";
    }

    // The main window's record button once a click on it would start a recording; null when it
    // never gets there.
    static QAbstractButton* recordButtonReady(VuzadAdozeApp& app) {
        AppModel& model = app.model();
        QAbstractButton* record = nullptr;
        const bool ready = waitUntil(
            [&] {
                record = app.mainWindow()->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
                return record != nullptr && record->isEnabled() && model.recording().canStartRecording() &&
                       model.readiness().canRecordWithCurrentSetup();
            },
            kDesktopWait);
        return ready ? record : nullptr;
    }

    TempDir dir;
    std::filesystem::path home;
    std::list<ScopedEnvironmentVariable> environment;
    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<HeadlessSoundServer> sound;
    std::unique_ptr<X11Probe> probe;
};

} // namespace vz::test
