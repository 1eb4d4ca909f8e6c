#pragma once

#include "app/permission/PermissionHostApp.h"
#include "app/permission/PermissionPanel.h"
#include "core/theme/AppAppearanceScheme.h"
#include "core/text/AppLanguage.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vz {

class PermissionChromeView;
class PermissionDoneButton;

// The permission card: an arrow badge, a one-line title naming the access, a two-line
// instruction and a round done button, on a rounded panel with its own light and dark colours
// (not the interface's tokens). The language is chosen when the card is built; the colours follow
// the desktop's appearance live. Painted without blur: an opaque backdrop stands for the material.
// There is no row to drag the application into a list here, so the card is only as tall as its
// texts and the done button.
class PermissionOverlayView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 540;
    static constexpr int kMinimumWidth = 360;
    static constexpr int kMaximumWidth = 600;
    static constexpr int kMaximumHeight = 168;
    static constexpr int kBottomInset = 14;

    // `onClose` runs when the done button is pressed. Without `language` the user's preferred
    // languages decide, as for the rest of the interface.
    PermissionOverlayView(const PermissionHostApp& hostApp, PermissionPanel panel,
                          std::function<void()> onClose, std::optional<AppLanguage> language = std::nullopt,
                          QWidget* parent = nullptr);

    static QString titleText(const PermissionHostApp& hostApp, PermissionPanel panel, AppLanguage language);
    // With no sound server running there is nothing to change in the sound settings: the
    // instruction says so instead.
    static QString instructionText(PermissionPanel panel, AppLanguage language,
                                   bool soundServerRunning = true);
    void setSoundServerRunning(bool running);
    // The done button's accessible name.
    static QString doneText(AppLanguage language);

    static QColor accentColor() { return QColor::fromRgbF(0.91f, 0.55f, 0.32f, 1.0f); }
    AppLanguage language() const { return m_language; }
    AppAppearanceScheme scheme() const { return m_scheme; }

    // The done button's circle or the instruction's two lines, whichever ends lower, and the
    // bottom margin.
    int contentHeight() const;
    QSize sizeHint() const override { return {kWidth, contentHeight()}; }

    // Applies the light or dark colours of `scheme`.
    void updateAppearance(AppAppearanceScheme scheme);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup(const PermissionHostApp& hostApp, PermissionPanel panel);
    void layoutChildren();
    void closePressed();

    std::function<void()> m_onClose;
    AppLanguage m_language = AppLanguage::english;
    AppAppearanceScheme m_scheme = AppAppearanceScheme::light;
    PermissionChromeView* m_materialView;
    PermissionChromeView* m_tintView;
    PermissionChromeView* m_iconChrome;
    PermissionChromeView* m_arrowView;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_instructionLabel = nullptr;
    QString m_title;
    PermissionPanel m_panel = PermissionPanel::microphone;
    PermissionChromeView* m_closeChrome;
    PermissionDoneButton* m_closeButton;
};

} // namespace vz
