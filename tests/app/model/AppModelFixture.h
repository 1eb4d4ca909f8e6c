#pragma once

#include "app/model/AppModel.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include "ManualTimer.h"
#include "StandInDependencies.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace vz::test {

// The model's clock in these tests: the test moves it on the main thread while the model's
// workers read it (the readiness refresh stamps its checks), so it keeps its time under a lock.
class SharedClock {
public:
    explicit SharedClock(DateTime start) : m_now(start) {}

    DateTime operator()() const {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    operator DateTime() const { return (*this)(); }

    SharedClock& operator+=(DateTime::duration step) {
        const std::lock_guard lock(m_mutex);
        m_now += step;
        return *this;
    }

private:
    mutable std::mutex m_mutex;
    DateTime m_now;
};

// Waits until every read of the selection's transcript and memo asked for so far has come back
// to the model (those reads queue behind the library's saves).
inline bool selectionSettled(const AppModel& model) {
    return waitUntil([&] { return !model.library().isLoadingSelection(); });
}

// Waits until the model's start-up reads (the selection's files, every memo) have come back.
// Without an application nothing comes back to the main thread, so there is nothing to wait for.
inline bool startUpReadsSettled(const AppModel& model) {
    if (QCoreApplication::instance() == nullptr) {
        return true;
    }
    return waitUntil(
        [&] { return !model.library().isLoadingSelection() && !model.library().isWarmingMemos(); });
}

// Waits until every memo read and waveform read of the model, stopped ones too, has ended and what
// it sent back to the main thread has run: a check made after this sees all that work was ever
// going to do.
inline bool backgroundReadsSettled(const AppModel& model) {
    return waitUntil(
               [&] { return !model.library().isWarmingMemos() && !model.playback().isReadingWaveform(); },
               std::chrono::seconds(30)) &&
           drainPostedEvents();
}

// A model on temporary folders: the default library root, the cache folder for the fallback and
// the settings file all live under one private folder.
struct AppModelFixture {
    TempDir dir{"vz-app-model"};
    std::filesystem::path defaultRoot = dir / "data/VuzadAdoze";
    std::filesystem::path cacheDirectory = dir / "cache";
    std::shared_ptr<QSettings> settings = std::make_shared<QSettings>(
        QString::fromStdString((dir / "settings.ini").string()), QSettings::IniFormat);
    bool defaultRootFails = false;
    bool everyRootFails = false;
    SharedClock now{std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + std::chrono::hours(5) +
                    std::chrono::minutes(6) + std::chrono::seconds(7)};
    CapturePermissionState permissions{CapturePermissionValue::authorized, CapturePermissionValue::denied};
    ManualTimer* lastTimer = nullptr;
    // What the memo harnesses run: never a real tool.
    StandInHarnessTools harnessTools;
    // The library store the model works on: the last one the store factory opened (the fallback
    // folder's when the default root was refused). Empty until a model is made through the factory.
    std::shared_ptr<FileStore> store;

    static FileSystemError refusal(const std::filesystem::path& path) {
        return FileSystemError(FileSystemError::Operation::createDirectory, path,
                               std::make_error_code(std::errc::permission_denied));
    }

    AppModelDependencies dependencies(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps;
        deps.userDefaults = settings;
        deps.preferredLanguages = std::move(languages);
        deps.fallbackParentDirectory = cacheDirectory;
        deps.fileStoreFactory = [this](const std::optional<std::filesystem::path>& root)
            -> FileStore::Result<std::shared_ptr<FileStore>> {
            if (everyRootFails || (!root && defaultRootFails)) {
                return std::unexpected(refusal(root.value_or(defaultRoot)));
            }
            auto opened = FileStore::open(root.value_or(defaultRoot));
            if (opened) {
                store = *opened;
            }
            return opened;
        };
        // No real tool, sound server or model folder is looked at unless a test asks for it.
        deps.readiness = standInReadiness(permissions);
        deps.harnesses = harnessTools.dependencies();
        deps.clock = [this] { return now(); };
        deps.timerFactory = [this] {
            auto timer = std::make_unique<ManualTimer>();
            lastTimer = timer.get();
            return timer;
        };
        return deps;
    }

    std::unique_ptr<AppModel> create(std::vector<std::string> languages = {"en-US"}) {
        auto model = AppModel::create(dependencies(std::move(languages)));
        if (!model) {
            ADD_FAILURE() << model.error().toStdString();
            return nullptr;
        }
        // As the window sees it once the library's files have been read.
        EXPECT_TRUE(startUpReadsSettled(**model));
        return std::move(*model);
    }
};

} // namespace vz::test
