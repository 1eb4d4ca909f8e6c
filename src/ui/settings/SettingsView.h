#pragma once

#include <QWidget>

namespace vz {

class AppModel;
class AutoUpdateManager;

// The Settings window's content.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppModel& model, AutoUpdateManager& autoUpdateManager, QWidget* parent = nullptr);

private:
    AppModel& m_model;
    AutoUpdateManager& m_autoUpdateManager;
};

} // namespace vz
