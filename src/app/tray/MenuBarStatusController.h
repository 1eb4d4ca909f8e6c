#pragma once

#include "app/model/RepeatingTimer.h"
#include "app/tray/TrayItem.h"
#include "core/text/AppLanguage.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

class AppModel;

// Keeps the tray item current: polls the model four times a second and pushes the icon, the
// tooltip and the menu texts only when they change. Starts and stops the recording the model
// runs, whichever session is selected. Main thread only.
class MenuBarStatusController {
public:
    static constexpr double kRefreshIntervalSeconds = 0.25;

    MenuBarStatusController(AppModel& model, std::function<void()> requestMainWindow,
                            std::unique_ptr<TrayItem> item, RepeatingTimerFactory timerFactory = {});
    ~MenuBarStatusController();

    // "%02d:%02d:%02d" of the whole seconds; negative or not finite counts as 0. Hours have no cap.
    static QString formattedDuration(double seconds);
    static QString openWindowTitle(AppLanguage language);
    static QString quitTitle(AppLanguage language);
    static QString stopRecordingTitle(AppLanguage language);

    void refresh();
    // Acts on the state at the moment of the call, not on what the menu last showed.
    void toggleRecording();
    void openMainWindow();

    bool isRecordingActive() const;
    bool actionEnabled(bool isRecording) const;
    TrayItem& item() { return *m_item; }

private:
    struct Shown {
        bool isRecording = false;
        QString toolTip;
        QString toggleTitle;
        bool toggleEnabled = false;
        QString elapsedTitle;
        bool elapsedVisible = false;
        bool operator==(const Shown&) const = default;
    };

    void startRefreshTimer();

    AppModel& m_model;
    std::function<void()> m_requestMainWindow;
    std::unique_ptr<TrayItem> m_item;
    RepeatingTimerFactory m_timerFactory;
    std::unique_ptr<RepeatingTimer> m_timer;
    std::optional<Shown> m_shown;
};

} // namespace vz
