#pragma once

#include <QPointer>
#include <QWidget>

namespace vz {

class AppReadiness;
class PermissionAssistant;
class PermissionOverlayView;

// The place in our own window where the permission card shows when it cannot float beside the
// sound settings (Wayland, or no settings window found in time). Empty and hidden otherwise; the
// permission guide puts it in its layout.
class PermissionCardSlot : public QWidget {
    Q_OBJECT

public:
    // The assistant of the readiness area.
    explicit PermissionCardSlot(AppReadiness& readiness, QWidget* parent = nullptr);
    // For an assistant not reached through the readiness area.
    explicit PermissionCardSlot(PermissionAssistant* assistant, QWidget* parent = nullptr);

    PermissionOverlayView* card() const { return m_card; }

private:
    void follow();

    QPointer<PermissionAssistant> m_assistant;
    QPointer<PermissionOverlayView> m_card;
};

} // namespace vz
