#include "ui/theme/Theme.h"

#include "core/theme/AppTheme.h"
#include "core/theme/MaterialBackdropColor.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "ui/theme/ApplicationStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

namespace vz {

namespace {

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0F);
}

} // namespace

Theme& Theme::instance() {
    static Theme* theme = new Theme();
    return *theme;
}

QColor Theme::toQColor(const RGBAColor& color) {
    const auto clamp = [](double v) {
        return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
    };
    return QColor::fromRgbF(clamp(color.red), clamp(color.green), clamp(color.blue), clamp(color.alpha));
}

QColor Theme::color(const AppThemeToken& token, double opacity) const {
    return toQColor(token.resolved(m_scheme).withOpacity(opacity));
}

QPalette Theme::paletteFor(AppAppearanceScheme scheme) {
    const auto c = [scheme](const AppThemeToken& token) { return toQColor(token.resolved(scheme)); };
    const QColor window = over(c(AppTheme::windowBackground), c(kMaterialBackdropColor));
    const QColor base = over(c(AppTheme::sidebarBackground), window);
    const QColor button = over(c(AppTheme::controlFill), window);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, c(AppTheme::textPrimary));
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, over(c(AppTheme::card), base));
    palette.setColor(QPalette::Text, c(AppTheme::textPrimary));
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, c(AppTheme::textPrimary));
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, c(AppTheme::accent));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, c(AppTheme::textMuted));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, c(AppTheme::textPrimary));
    palette.setColor(QPalette::Link, c(AppTheme::accent));
    palette.setColor(QPalette::Light, over(c(AppTheme::glassHighlight), button));
    palette.setColor(QPalette::Midlight, button);
    palette.setColor(QPalette::Mid, over(c(AppTheme::strokeLight), window));
    palette.setColor(QPalette::Dark, over(c(AppTheme::strokeLight).darker(), window));
    palette.setColor(QPalette::Shadow, c(AppTheme::controlShadow));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, c(AppTheme::textMuted));
    }
    return palette;
}

void Theme::setAppearance(AppAppearanceScheme scheme, bool reduceMotion) {
    if (scheme == m_scheme && reduceMotion == m_reduceMotion) {
        return;
    }
    const bool recolour = scheme != m_scheme;
    m_scheme = scheme;
    m_reduceMotion = reduceMotion;
    if (recolour) {
        applyPalette();
    }
    emit changed();
}

void Theme::applyPalette() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    QApplication::setPalette(paletteFor(m_scheme));
    // Painted widgets read the tokens themselves and take no palette change event.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>()) {
            child->update();
        }
    }
}

void Theme::follow(DesktopAppearanceWatcher& watcher) {
    connect(&watcher, &DesktopAppearanceWatcher::changed, this,
            [this, &watcher] { setAppearance(watcher.scheme(), watcher.reduceMotion()); });
    setAppearance(watcher.scheme(), watcher.reduceMotion());
}

void Theme::installApplicationStyle() {
    QApplication::setStyle(new ApplicationStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    applyPalette();
}

} // namespace vz
