#include "ScreenPages.h"

#include "ui/permission/PermissionOverlayView.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vz::screens {

namespace {

// Stands for the sound settings window the card floats over: a plain window surface.
class SettingsBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool dark = Theme::instance().scheme() == AppAppearanceScheme::dark;
        painter.fillRect(rect(), dark ? QColor(48, 48, 52) : QColor(246, 245, 244));
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(62, 62, 66) : QColor(232, 230, 228));
        for (int row = 0; row < 4; ++row) {
            painter.drawRoundedRect(QRectF(24, 24 + row * 44, width() - 48, 32), 6, 6);
        }
    }
};

const PermissionHostApp kHost{QStringLiteral("Parlo Radoz"), {}};

QWidget* buildFloatingCard(AppLanguage language, PermissionPanel panel) {
    auto* backdrop = new SettingsBackdrop;
    auto* card = new PermissionOverlayView(
        kHost, panel, [] {}, language, backdrop);
    // Where the card sits on a settings window of this page's size.
    card->move(30, 250 - 24 - card->contentHeight());
    return backdrop;
}

// The card as it shows inside our own window when no settings window can be followed.
QWidget* buildInWindowCard(AppLanguage language) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* card = new PermissionOverlayView(
        kHost, PermissionPanel::microphone, [] {}, language);
    card->setFixedHeight(card->contentHeight());
    layout->addWidget(card);
    layout->addStretch();
    return page;
}

const ScreenPageRegistration kMicrophoneCard{
    {QStringLiteral("permission-card-microphone"), {600, 250}, [](AppLanguage language) {
         return buildFloatingCard(language, PermissionPanel::microphone);
     }}};
const ScreenPageRegistration kSystemAudioCard{
    {QStringLiteral("permission-card-system-audio"), {600, 250}, [](AppLanguage language) {
         return buildFloatingCard(language, PermissionPanel::screenRecording);
     }}};
const ScreenPageRegistration kInWindowCard{
    {QStringLiteral("permission-card-in-window"), {640, 200}, buildInWindowCard}};

} // namespace

} // namespace vz::screens
