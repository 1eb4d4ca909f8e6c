#include "ui/permission/PermissionOverlayView.h"

#include "app/model/AppLocalization.h"
#include "core/text/TextCatalog.h"
#include "core/theme/MaterialBackdropColor.h"
#include "ui/permission/PermissionChromeView.h"
#include "ui/permission/PermissionDoneButton.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>

#include <algorithm>

namespace vz {

namespace {

QColor rgba(double r, double g, double b, double a) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The text colours of the card, each taken at its own alpha: primary for the title and the done
// button, secondary (greyer) for the instruction.
QColor labelColor(AppAppearanceScheme scheme) {
    return scheme == AppAppearanceScheme::dark ? rgba(1, 1, 1, 1) : rgba(0, 0, 0, 1);
}

QColor secondaryLabelColor(AppAppearanceScheme scheme) {
    return scheme == AppAppearanceScheme::dark ? rgba(0.76, 0.74, 0.72, 1) : rgba(0.33, 0.31, 0.29, 1);
}

QFont cardFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void setLabelColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

PermissionOverlayView::PermissionOverlayView(const PermissionHostApp& hostApp, PermissionPanel panel,
                                             std::function<void()> onClose,
                                             std::optional<AppLanguage> language, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)),
      m_language(language.value_or(preferredAppLanguage(systemPreferredLanguages()))),
      m_materialView(new PermissionChromeView(this)), m_tintView(new PermissionChromeView(m_materialView)),
      m_iconChrome(new PermissionChromeView(m_materialView)),
      m_arrowView(new PermissionChromeView(m_iconChrome)), m_closeChrome(nullptr), m_closeButton(nullptr) {
    setObjectName(QStringLiteral("permissionOverlayView"));
    setup(hostApp, panel);
    setMinimumSize(kMinimumWidth, contentHeight());
    setMaximumSize(kMaximumWidth, kMaximumHeight);
    resize(kWidth, contentHeight());
    updateAppearance(Theme::instance().scheme());
    connect(&Theme::instance(), &Theme::changed, this,
            [this] { updateAppearance(Theme::instance().scheme()); });
}

QString PermissionOverlayView::titleText(const PermissionHostApp&, PermissionPanel panel,
                                         AppLanguage language) {
    const QString name = AppLocalization::value(
        panel == PermissionPanel::microphone ? AppText::microphone : AppText::screenRecording, language);
    return QString::fromStdString(
        TextCatalog::phrase(AppPhrase::allowPermission, language, {{"permission", name.toStdString()}}));
}

QString PermissionOverlayView::instructionText(PermissionPanel panel, AppLanguage language,
                                               bool soundServerRunning) {
    if (!soundServerRunning) {
        return AppLocalization::value(AppText::permissionInstructionNoSoundServer, language);
    }
    return AppLocalization::value(panel == PermissionPanel::microphone
                                      ? AppText::permissionInstructionMicrophone
                                      : AppText::permissionInstructionOutput,
                                  language);
}

void PermissionOverlayView::setSoundServerRunning(bool running) {
    m_instructionLabel->setText(instructionText(m_panel, m_language, running));
}

QString PermissionOverlayView::doneText(AppLanguage language) {
    return AppLocalization::value(AppText::done, language);
}

void PermissionOverlayView::setup(const PermissionHostApp& hostApp, PermissionPanel panel) {
    m_materialView->setObjectName(QStringLiteral("materialView"));
    m_materialView->setCornerRadius(18);
    m_tintView->setObjectName(QStringLiteral("tintView"));
    m_tintView->setCornerRadius(18);
    m_iconChrome->setObjectName(QStringLiteral("iconChrome"));
    m_iconChrome->setCornerRadius(15);
    m_arrowView->setObjectName(QStringLiteral("arrowView"));
    m_arrowView->setSymbol(QStringLiteral("arrow.up.forward"), 17);

    m_panel = panel;
    m_title = titleText(hostApp, panel, m_language);
    m_titleLabel = new QLabel(m_materialView);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(cardFont(15, QFont::DemiBold));
    m_titleLabel->setText(m_title);

    m_instructionLabel = new QLabel(m_materialView);
    m_instructionLabel->setObjectName(QStringLiteral("instructionLabel"));
    m_instructionLabel->setTextFormat(Qt::PlainText);
    m_instructionLabel->setFont(cardFont(12, QFont::Normal));
    m_instructionLabel->setWordWrap(true);
    m_instructionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_instructionLabel->setText(instructionText(panel, m_language));

    m_closeChrome = new PermissionChromeView(m_materialView);
    m_closeChrome->setObjectName(QStringLiteral("closeChrome"));
    m_closeChrome->setCornerRadius(16);
    m_closeButton = new PermissionDoneButton(m_closeChrome);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAccessibleName(doneText(m_language));
    m_closeButton->setToolTip(doneText(m_language));
    connect(m_closeButton, &QAbstractButton::clicked, this, &PermissionOverlayView::closePressed);
    layoutChildren();
}

void PermissionOverlayView::updateAppearance(AppAppearanceScheme scheme) {
    m_scheme = scheme;
    const bool dark = scheme == AppAppearanceScheme::dark;
    const QColor accent = accentColor();
    m_materialView->setFill(Theme::toQColor(kMaterialBackdropColor.resolved(scheme)));
    m_materialView->setBorder(dark ? rgba(1, 1, 1, 0.12) : rgba(0.2, 0.18, 0.15, 0.15), 0.5);
    m_tintView->setFill(dark ? rgba(1, 1, 1, 0.096) : rgba(0.17, 0.145, 0.115, 0.066));
    m_iconChrome->setFill(withAlpha(accent, dark ? 0.16 : 0.18));
    m_arrowView->setSymbolTint(accent);
    m_closeChrome->setFill(dark ? rgba(1, 1, 1, 0.1104) : rgba(0.17, 0.145, 0.115, 0.1564));
    m_closeButton->setTint(withAlpha(labelColor(scheme), 0.74));
    setLabelColor(*m_titleLabel, withAlpha(labelColor(scheme), 0.9));
    setLabelColor(*m_instructionLabel, withAlpha(secondaryLabelColor(scheme), 0.9));
}

void PermissionOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PermissionOverlayView::layoutChildren() {
    const int width = this->width();
    const int height = this->height();
    m_materialView->setGeometry(0, 0, width, height);
    m_tintView->setGeometry(0, 0, width, height);
    m_iconChrome->setGeometry(18, 17, 30, 30);
    m_arrowView->setGeometry((30 - 17) / 2, (30 - 17) / 2, 17, 17);
    m_closeChrome->setGeometry(width - 18 - 32, 16, 32, 32);
    m_closeButton->setGeometry((32 - 14) / 2, (32 - 14) / 2, 14, 14);

    const int textLeft = m_iconChrome->geometry().right() + 1 + 11;
    const int textRight = m_closeChrome->geometry().left() - 12;
    const int textWidth = std::max(0, textRight - textLeft);
    const QFontMetrics titleMetrics(m_titleLabel->font());
    m_titleLabel->setGeometry(textLeft, 14, textWidth, titleMetrics.height());
    // One line, cut at the tail.
    m_titleLabel->setText(titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    const QFontMetrics instructionMetrics(m_instructionLabel->font());
    m_instructionLabel->setGeometry(textLeft, m_titleLabel->geometry().bottom() + 1 + 3, textWidth,
                                    2 * instructionMetrics.lineSpacing());
}

int PermissionOverlayView::contentHeight() const {
    const int textBottom = 14 + QFontMetrics(m_titleLabel->font()).height() + 3 +
                           2 * QFontMetrics(m_instructionLabel->font()).lineSpacing();
    const int closeBottom = 16 + 32;
    return std::min(kMaximumHeight, std::max(textBottom, closeBottom) + kBottomInset);
}

void PermissionOverlayView::closePressed() {
    if (m_onClose) {
        m_onClose();
    }
}

} // namespace vz
