#pragma once

#include "app/model/PermissionAssisting.h"
#include "app/model/RepeatingTimer.h"
#include "app/permission/PermissionHostApp.h"
#include "app/permission/PermissionOverlayController.h"
#include "app/permission/PermissionOverlaySurface.h"
#include "app/permission/PermissionPanel.h"
#include "app/permission/SettingsWindowSnapshot.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

class AppReadiness;

// Guides the user through a recording access: opens the desktop's sound settings on the right
// page and floats the permission card over the settings window. While it tracks, it looks for the
// window every 0.15 s and whenever another window becomes active; the card flies in from the
// button the user pressed the first time the window is found, follows it, fades out while another
// application is in front and comes back when the settings are in front again.
//
// Where no window can be found (Wayland, or nothing within 2 s) the card is shown inside our own
// main window instead (inWindowPanel()); without any sound settings program there is no card,
// only a banner. Main thread only.
class PermissionAssistant : public QObject, public PermissionAssisting {
    Q_OBJECT

public:
    // `soundServerRunning` false: the card says that no sound server runs instead of what to
    // change in the settings.
    using SurfaceFactory = std::function<std::unique_ptr<PermissionOverlaySurface>(
        const PermissionHostApp&, PermissionPanel, bool soundServerRunning, std::function<void()> onClose)>;

    struct Services {
        // Opens the sound settings on the panel's page; false when no settings program exists.
        std::function<bool(PermissionPanel)> openSettings;
        // Where the settings window is now; empty on desktops that do not say (the card then goes
        // into our own window at once).
        std::function<std::optional<SettingsWindowSnapshot>()> locateSettingsWindow;
        // The floating card's window.
        SurfaceFactory makeSurface;
        std::function<PermissionHostApp()> hostApp = PermissionHostApp::current;
        // Monotonic seconds.
        std::function<double()> clock;
        RepeatingTimerFactory timerFactory;
    };

    static constexpr double kTrackingIntervalSeconds = 0.15;
    static constexpr double kWindowSearchSeconds = 2.0;

    explicit PermissionAssistant(Services services, QObject* parent = nullptr);
    ~PermissionAssistant() override;

    void present(Panel panel, std::optional<QRect> sourceFrame) override;
    void dismiss() override;
    void attach(const AppReadiness& readiness, BannerSink showBanner, AppLanguage language) override;

    // Looks for the settings window once (the tracking timer's and the activation's step); does
    // nothing unless tracking.
    void refreshOverlayPosition();

    bool isTracking() const { return m_trackingTimer && m_trackingTimer->isActive(); }
    // The card shown inside our own window, if any.
    std::optional<PermissionPanel> inWindowPanel() const { return m_inWindowPanel; }
    // Whether a sound server ran when the card was last presented (the panel's access was not
    // restricted); true when no readiness area is attached.
    bool soundServerRunning() const { return m_soundServerRunning; }
    const PermissionOverlayController* overlayController() const { return m_overlayController.get(); }

    // "No sound settings program was found." in `language`.
    static QString noSoundSettingsProgramMessage(AppLanguage language);

signals:
    void inWindowPanelChanged();
    // present() found no sound settings program.
    void soundSettingsMissing();

private:
    void startTracking();
    void stopTracking();
    void setInWindowPanel(std::optional<PermissionPanel> panel);
    void dropOverlay();

    Services m_services;
    std::shared_ptr<PermissionOverlayController> m_overlayController;
    std::unique_ptr<RepeatingTimer> m_trackingTimer;
    std::optional<QRectF> m_pendingSourceFrame;
    bool m_didPresentOverlay = false;
    std::optional<PermissionPanel> m_panel;
    double m_presentTime = 0;
    std::optional<PermissionPanel> m_inWindowPanel;
    bool m_soundServerRunning = true;
    // What attach() handed over; none until then.
    QPointer<const AppReadiness> m_readiness;
    BannerSink m_showBanner;
    AppLanguage m_language = AppLanguage::english;
};

} // namespace vz
