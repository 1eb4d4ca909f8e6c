#pragma once

#include "core/theme/AppAppearanceScheme.h"
#include "core/theme/AppThemeToken.h"

#include <QColor>
#include <QObject>
#include <QPalette>

namespace vz {

class DesktopAppearanceWatcher;

// The appearance the whole interface paints with. Widgets resolve tokens here at paint time, so
// a change of appearance only repaints: no widget is rebuilt.
class Theme : public QObject {
    Q_OBJECT

public:
    static Theme& instance();

    AppAppearanceScheme scheme() const { return m_scheme; }
    bool reduceMotion() const { return m_reduceMotion; }

    QColor color(const AppThemeToken& token, double opacity = 1.0) const;
    static QColor toQColor(const RGBAColor& color);
    static QPalette paletteFor(AppAppearanceScheme scheme);

    // Sets both at once; on a change rebuilds the application palette, repaints every window and
    // emits `changed`.
    void setAppearance(AppAppearanceScheme scheme, bool reduceMotion);
    // Follows the watcher from now on (and takes its current values).
    void follow(DesktopAppearanceWatcher& watcher);
    // The Fusion style with overlay scroll bars and the token palette, for the whole application.
    void installApplicationStyle();

signals:
    void changed();

private:
    Theme() = default;
    void applyPalette();

    AppAppearanceScheme m_scheme = AppAppearanceScheme::light;
    bool m_reduceMotion = false;
};

} // namespace vz
