#pragma once

#include "core/text/AppLanguage.h"
#include "ui/setup/HoverCardSurface.h"

#include <functional>

class QHBoxLayout;

namespace vz {

class GlassButton;
class SymbolView;
class ThemedLabel;

// The row of one recording access in Settings: icon, name, "Allowed" or "Needs access", and a
// checkmark or an "Open" button. The row never looks at the exact value of a missing access.
//
// Children by object name: "icon" (SymbolView), "title", "status" (ThemedLabel), "checkmark"
// (SymbolView, while authorised) and "openButton" (GlassButton, otherwise).
class PermissionRow : public HoverCardSurface {
    Q_OBJECT

public:
    PermissionRow(const QString& title, bool isAuthorized, const QString& systemImage,
                  std::function<void()> action, AppLanguage language, QWidget* parent = nullptr);

    bool isAuthorized() const { return m_isAuthorized; }
    // Follows a change of the access in place (the row is not rebuilt).
    void setAuthorized(bool isAuthorized);

private:
    void applyState();

    bool m_isAuthorized;
    std::function<void()> m_action;
    AppLanguage m_language;
    QHBoxLayout* m_layout;
    SymbolView* m_icon;
    ThemedLabel* m_status;
    SymbolView* m_checkmark = nullptr;
    GlassButton* m_openButton = nullptr;
};

} // namespace vz
