#include "app/permission/PermissionAssistant.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"

namespace vz {

PermissionAssistant::PermissionAssistant(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

PermissionAssistant::~PermissionAssistant() {
    stopTracking();
    if (m_overlayController) {
        m_overlayController->fadeOut(true);
    }
}

QString PermissionAssistant::noSoundSettingsProgramMessage(AppLanguage language) {
    return AppLocalization::value(AppText::noSoundSettingsProgram, language);
}

void PermissionAssistant::attach(const AppReadiness& readiness, BannerSink showBanner, AppLanguage language) {
    m_readiness = &readiness;
    m_showBanner = std::move(showBanner);
    m_language = language;
}

void PermissionAssistant::dropOverlay() {
    if (m_overlayController) {
        // A closing fade keeps the controller alive until the window is gone.
        m_overlayController->fadeOut(true);
        m_overlayController.reset();
    }
}

void PermissionAssistant::present(Panel panel, std::optional<QRect> sourceFrame) {
    m_pendingSourceFrame =
        sourceFrame && !sourceFrame->isEmpty() ? std::optional<QRectF>(QRectF(*sourceFrame)) : std::nullopt;
    m_didPresentOverlay = false;
    dropOverlay();
    setInWindowPanel(std::nullopt);
    stopTracking();
    m_panel = panel;
    if (m_readiness) {
        const CapturePermissionState& access = m_readiness->capturePermissions();
        m_soundServerRunning = (panel == Panel::microphone ? access.microphone : access.screenRecording) !=
                               CapturePermissionValue::restricted;
    } else {
        m_soundServerRunning = true;
    }

    if (!m_services.openSettings || !m_services.openSettings(panel)) {
        m_panel.reset();
        if (m_showBanner) {
            m_showBanner(noSoundSettingsProgramMessage(m_language));
        }
        emit soundSettingsMissing();
        return;
    }
    if (!m_services.locateSettingsWindow || !m_services.makeSurface) {
        setInWindowPanel(panel);
        return;
    }
    const PermissionHostApp host = m_services.hostApp ? m_services.hostApp() : PermissionHostApp{};
    const QPointer<PermissionAssistant> self(this);
    m_overlayController =
        PermissionOverlayController::create(m_services.makeSurface(host, panel, m_soundServerRunning,
                                                                   [self] {
                                                                       if (self) {
                                                                           self->dismiss();
                                                                       }
                                                                   }),
                                            m_services.clock, m_services.timerFactory);
    m_presentTime = m_services.clock();
    startTracking();
}

void PermissionAssistant::startTracking() {
    if (!m_trackingTimer) {
        m_trackingTimer = m_services.timerFactory();
    }
    const QPointer<PermissionAssistant> self(this);
    m_trackingTimer->start(kTrackingIntervalSeconds, [self] {
        if (self) {
            self->refreshOverlayPosition();
        }
    });
    refreshOverlayPosition();
}

void PermissionAssistant::stopTracking() {
    if (m_trackingTimer) {
        m_trackingTimer->stop();
    }
}

void PermissionAssistant::refreshOverlayPosition() {
    if (!isTracking()) {
        return;
    }
    const std::optional<SettingsWindowSnapshot> snapshot = m_services.locateSettingsWindow();
    if (!snapshot) {
        if (m_overlayController) {
            m_overlayController->fadeOut(false);
        }
        if (!m_didPresentOverlay && m_services.clock() - m_presentTime >= kWindowSearchSeconds) {
            // The settings opened somewhere we cannot see: show the card in our own window.
            stopTracking();
            dropOverlay();
            setInWindowPanel(m_panel);
        }
        return;
    }
    if (!m_didPresentOverlay) {
        if (m_overlayController) {
            m_overlayController->present(m_pendingSourceFrame, snapshot->frame, snapshot->visibleFrame);
        }
        m_didPresentOverlay = true;
        return;
    }
    if (m_overlayController) {
        m_overlayController->updatePosition(snapshot->frame, snapshot->visibleFrame);
    }
}

void PermissionAssistant::dismiss() {
    stopTracking();
    dropOverlay();
    m_pendingSourceFrame.reset();
    m_didPresentOverlay = false;
    m_panel.reset();
    setInWindowPanel(std::nullopt);
}

void PermissionAssistant::setInWindowPanel(std::optional<PermissionPanel> panel) {
    if (m_inWindowPanel == panel) {
        return;
    }
    m_inWindowPanel = panel;
    emit inWindowPanelChanged();
}

} // namespace vz
