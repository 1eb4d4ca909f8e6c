#pragma once

#include "ui/controls/GlassButton.h"

namespace vz {

// The "Check for Updates..." button: a secondary glass button that stays more legible while it
// cannot act (0.6 instead of the usual disabled fade).
class SoftwareUpdateButton : public GlassButton {
    Q_OBJECT

public:
    static constexpr double kDisabledOpacity = 0.6;

    SoftwareUpdateButton(const QString& text, QWidget* parent = nullptr);

    ButtonLook look() const override;
};

} // namespace vz
