#pragma once

#include "app/readiness/CapturePermissionValue.h"
#include "core/text/AppLanguage.h"
#include "ui/setup/HoverCardSurface.h"

#include <QRect>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace vz {

class GlassButton;
class SymbolView;
class ThemedLabel;

// The card of one recording access in the permission guide: icon, name, the access's state and
// either a checkmark (allowed) or the action button. The button hands its own rectangle on the
// screen, read at the click, to the action, so the permission card can start beside it; where
// no rectangle is known (Wayland, offscreen) the action gets none.
//
// Children by object name: "icon" (SymbolView), "title", "status" (ThemedLabel), "checkmark"
// (SymbolView, accessible name "Allowed", while authorised) and "actionButton" (GlassButton,
// otherwise).
class PermissionStatusCard : public HoverCardSurface {
    Q_OBJECT

public:
    PermissionStatusCard(const QString& title, CapturePermissionValue status, const QString& systemImage,
                         const QString& actionTitle, std::function<void(std::optional<QRect>)> action,
                         AppLanguage language, QWidget* parent = nullptr);

    static QString statusText(CapturePermissionValue status, AppLanguage language);

    CapturePermissionValue status() const { return m_status; }
    void setStatus(CapturePermissionValue status, const QString& actionTitle);
    GlassButton* actionButton() const { return m_button; }

private:
    void applyStatus();

    CapturePermissionValue m_status;
    QString m_actionTitle;
    std::function<void(std::optional<QRect>)> m_action;
    AppLanguage m_language;
    QHBoxLayout* m_layout;
    SymbolView* m_icon;
    ThemedLabel* m_statusLabel;
    SymbolView* m_checkmark = nullptr;
    GlassButton* m_button = nullptr;
};

} // namespace vz
