#pragma once

#include "support/TestApplication.h"
#include "ui/controls/FocusKeeper.h"
#include "ui/controls/KeyboardContextMenu.h"
#include "ui/controls/MenuItemShortcuts.h"
#include "ui/shell/AccessibleInterfaces.h"
#include "ui/theme/Theme.h"

#include <QApplication>

namespace vz::test {

// The test program's one application as a widget test needs it: a QApplication with the
// application's style and palette, its interfaces for assistive tools, its keeper of the keyboard,
// its context menus opened from the keyboard and its menu items named without their shortcuts,
// offscreen unless the options ask for a private X display.
inline QApplication& guiApp(const TestApplicationOptions& options = {}) {
    QApplication& app = testApplication<QApplication>(options);
    AccessibleInterfaces::install();
    // In the program's order: the keeper first, then the menus' filter, which sees events before it.
    FocusKeeper::install();
    KeyboardContextMenu::install();
    MenuItemShortcuts::install();
    static const bool styled = (Theme::instance().installApplicationStyle(), true);
    (void)styled;
    return app;
}

// Source-over of a translucent colour onto an opaque one, as the painter composes them.
inline QColor composed(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace vz::test
