#pragma once

#include "ui/settings/SettingsView.h"

#include <QWidget>

namespace vz {

class AppModel;
class AutoUpdateManager;

// The Settings window, titled in the interface language; the shell recognises it by that title.
// Escape and Ctrl+W close it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kIdealWidth = 460;
    static constexpr int kMaximumWidth = 560;
    static constexpr int kMinimumHeight = 560;
    static constexpr int kIdealHeight = 680;
    static constexpr int kMaximumHeight = 760;

    SettingsWindow(AppModel& model, AutoUpdateManager& autoUpdateManager, QWidget* parent = nullptr);

    // What the content reads of the model: the areas it shows; the banner and the settings file
    // stay the model's.
    static SettingsView::Sources viewSources(AppModel& model);

    SettingsView& content() const { return *m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsView* m_content;
    bool m_placed = false;
};

} // namespace vz
