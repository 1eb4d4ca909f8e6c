#include "app/permission/SettingsWindowLocator.h"

#include <QGuiApplication>
#include <QScreen>

namespace vz {

std::optional<QString> SettingsWindowLocator::settingsProgram(const X11WindowList::Window& window) {
    static const QString kPrograms[] = {QStringLiteral("pavucontrol"), QStringLiteral("gnome-control-center"),
                                        QStringLiteral("systemsettings")};
    for (const QString& program : kPrograms) {
        if (window.instanceName.compare(program, Qt::CaseInsensitive) == 0 ||
            window.className.compare(program, Qt::CaseInsensitive) == 0) {
            return program;
        }
    }
    return std::nullopt;
}

SettingsWindowSnapshot SettingsWindowLocator::snapshotOnScreens(const QRectF& frame,
                                                                const std::vector<ScreenArea>& screens) {
    const ScreenArea* best = nullptr;
    double bestArea = 0;
    for (const ScreenArea& screen : screens) {
        const QRectF overlap = screen.geometry.intersected(frame);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (best) {
        return {frame, best->availableGeometry};
    }
    if (!screens.empty()) {
        return {frame, screens.front().availableGeometry};
    }
    return {frame, QRectF(QPointF(0, 0), frame.size())};
}

std::optional<SettingsWindowSnapshot>
SettingsWindowLocator::frontmostWindow(const std::optional<X11WindowList::Window>& active,
                                       const std::vector<X11WindowList::Window>& frontFirst,
                                       const std::vector<ScreenArea>& screens) {
    const std::optional<QString> program = active ? settingsProgram(*active) : std::nullopt;
    if (!program) {
        return std::nullopt;
    }
    std::optional<SettingsWindowSnapshot> best;
    double bestArea = 0;
    for (const X11WindowList::Window& window : frontFirst) {
        if (!window.isNormal || settingsProgram(window) != program) {
            continue;
        }
        const SettingsWindowSnapshot candidate = snapshotOnScreens(window.frame, screens);
        if (!(candidate.frame.width() > kMinimumWidth && candidate.frame.height() > kMinimumHeight)) {
            continue;
        }
        const double area = candidate.frame.width() * candidate.frame.height();
        if (!best || area > bestArea) {
            best = candidate;
            bestArea = area;
        }
    }
    return best;
}

std::vector<SettingsWindowLocator::ScreenArea> SettingsWindowLocator::currentScreens() {
    std::vector<ScreenArea> areas;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return areas;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        areas.push_back({primary->geometry(), primary->availableGeometry()});
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            areas.push_back({screen->geometry(), screen->availableGeometry()});
        }
    }
    return areas;
}

std::optional<SettingsWindowSnapshot> SettingsWindowLocator::frontmostWindow() const {
    const std::optional<std::uint32_t> activeId = m_windows.activeWindow();
    if (!activeId) {
        return std::nullopt;
    }
    // Only its program matters here; reading the whole list only pays while a settings program
    // is in front.
    const X11WindowList::Window active = m_windows.windowClass(*activeId);
    const std::optional<QString> program = settingsProgram(active);
    if (!program) {
        return std::nullopt;
    }
    const auto sameProgram = [&](const QString& instanceName, const QString& className) {
        return settingsProgram({0, instanceName, className, true, {}}) == program;
    };
    return frontmostWindow(active, m_windows.windowsFrontFirst(sameProgram), currentScreens());
}

} // namespace vz
