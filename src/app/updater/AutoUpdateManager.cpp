#include "app/updater/AutoUpdateManager.h"

#include "app/base/AppLog.h"

namespace vz {

AutoUpdateManager::AutoUpdateManager(std::optional<AutoUpdateConfiguration> configuration,
                                     ControllerFactory controllerFactory, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)),
      m_controllerFactory(std::move(controllerFactory)) {}

AutoUpdateManager::~AutoUpdateManager() = default;

void AutoUpdateManager::setState(bool enabled, std::optional<QString> lastError) {
    if (enabled == m_enabled && lastError == m_lastError) {
        return;
    }
    emit aboutToChange();
    m_enabled = enabled;
    m_lastError = std::move(lastError);
    emit changed();
}

void AutoUpdateManager::start() {
    if (m_didStart) {
        return;
    }
    // No second attempt in the same run, whatever happens below.
    m_didStart = true;
    if (!m_configuration) {
        setState(false, QString::fromLatin1(kMissingConfigurationMessage));
        logFailure(updatesLog(), "Auto-update disabled", "the update configuration is missing or invalid");
        return;
    }
    qCInfo(updatesLog).noquote() << "Starting updater feed=" +
                                        m_configuration->feedURL.toString(QUrl::FullyEncoded);
    if (m_controllerFactory) {
        m_controller = m_controllerFactory();
    }
    if (!m_controller) {
        setState(false, QStringLiteral("Failed to start updater: no updater could be made."));
        logFailure(updatesLog(), "Failed to start updater", "no updater could be made");
        return;
    }
    AutoUpdateUpdater& updater = m_controller->updater();
    if (const auto started = updater.startUpdater(); !started) {
        setState(false, QStringLiteral("Failed to start updater: ") + started.error());
        logFailure(updatesLog(), "Failed to start updater", started.error().toStdString());
        return;
    }
    setState(true, std::nullopt);
    if (updater.automaticallyChecksForUpdates()) {
        updater.checkForUpdatesInBackground();
    }
}

bool AutoUpdateManager::canCheckNow() const {
    return m_enabled && m_controller && m_controller->updater().canCheckForUpdates();
}

void AutoUpdateManager::checkForUpdates() {
    if (canCheckNow()) {
        m_controller->updater().checkForUpdates();
    }
}

} // namespace vz
