#pragma once

#include <QString>

#include <expected>

namespace vz {

// The updater behind the application's update command.
class AutoUpdateUpdater {
public:
    virtual ~AutoUpdateUpdater() = default;

    // A check may start now.
    virtual bool canCheckForUpdates() const = 0;
    // The updater looks for updates on its own once it runs.
    virtual bool automaticallyChecksForUpdates() const = 0;
    // The error is a sentence that says why the updater cannot run.
    virtual std::expected<void, QString> startUpdater() = 0;
    // A check the user asked for: its outcome is always told.
    virtual void checkForUpdates() = 0;
    // A silent check: only a newer version is told.
    virtual void checkForUpdatesInBackground() = 0;
};

} // namespace vz
