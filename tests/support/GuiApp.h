#pragma once

#include "ui/theme/Theme.h"

#include <QApplication>

namespace vz::test {

// The one QApplication of a widget test program, with the application's style and palette.
inline QApplication& guiApp() {
    static int argc = 1;
    static char name[] = "vz-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Widget tests never need a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new QApplication(argc, argv);
        Theme::instance().installApplicationStyle();
        return created;
    }();
    return *app;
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
