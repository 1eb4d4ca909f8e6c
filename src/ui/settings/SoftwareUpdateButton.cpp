#include "ui/settings/SoftwareUpdateButton.h"

#include "core/theme/AppTheme.h"

namespace vz {

SoftwareUpdateButton::SoftwareUpdateButton(const QString& text, QWidget* parent)
    : GlassButton(text, GlassButtonStyle{AppTheme::accent, GlassButtonStyle::Prominence::secondary}, parent) {
}

ButtonLook SoftwareUpdateButton::look() const {
    ButtonLook current = GlassButton::look();
    current.opacity = isEnabled() ? 1.0 : kDisabledOpacity;
    return current;
}

} // namespace vz
