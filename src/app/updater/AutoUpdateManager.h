#pragma once

#include "app/updater/AutoUpdateConfiguration.h"
#include "app/updater/AutoUpdateController.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

// Starts the updater once per process, when there is a configuration, and answers whether the
// update command may run. Main thread only.
class AutoUpdateManager : public QObject {
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<AutoUpdateController>()>;

    static constexpr const char* kMissingConfigurationMessage =
        "Auto-update disabled: missing UpdateFeedURL/UpdatePublicEDKey.";

    AutoUpdateManager(std::optional<AutoUpdateConfiguration> configuration,
                      ControllerFactory controllerFactory, QObject* parent = nullptr);
    ~AutoUpdateManager() override;

    bool enabled() const { return m_enabled; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<AutoUpdateConfiguration>& configuration() const { return m_configuration; }
    AutoUpdateController* controller() const { return m_controller.get(); }

    // Only the first call does anything, whether or not it succeeds.
    void start();
    bool canCheckNow() const;
    // A check the user asked for; nothing when canCheckNow() is false.
    void checkForUpdates();

signals:
    // Before enabled or lastError changes.
    void aboutToChange();
    void changed();

private:
    void setState(bool enabled, std::optional<QString> lastError);

    bool m_enabled = false;
    std::optional<QString> m_lastError;
    const std::optional<AutoUpdateConfiguration> m_configuration;
    const ControllerFactory m_controllerFactory;
    std::unique_ptr<AutoUpdateController> m_controller;
    bool m_didStart = false;
};

} // namespace vz
