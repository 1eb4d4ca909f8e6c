#include "ui/setup/PermissionStatusCard.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/setup/SetupViewParts.h"
#include "ui/window/ScreenFrame.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr int kMinimumHeight = 58;

} // namespace

PermissionStatusCard::PermissionStatusCard(const QString& title, CapturePermissionValue status,
                                           const QString& systemImage, const QString& actionTitle,
                                           std::function<void(std::optional<QRect>)> action,
                                           AppLanguage language, QWidget* parent)
    : HoverCardSurface({14, AppTheme::strokeLight, 0.55}, parent), m_status(status),
      m_actionTitle(actionTitle), m_action(std::move(action)), m_language(language) {
    setMinimumHeight(kMinimumHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(10);

    m_icon = new SymbolView(systemImage, setupIconSize(TextStyle::headline), AppTheme::accent);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_layout->addWidget(setupIconColumn(m_icon));

    const SetupTitleAndStatus texts = setupTitleAndStatus(title, false);
    m_statusLabel = texts.status;
    m_layout->addLayout(texts.layout, 1);
    m_layout->addSpacing(8 - m_layout->spacing());
    applyStatus();
}

QString PermissionStatusCard::statusText(CapturePermissionValue status, AppLanguage language) {
    switch (status) {
    case CapturePermissionValue::authorized:
        return AppLocalization::value(AppText::allowed, language);
    case CapturePermissionValue::denied:
        return AppLocalization::value(AppText::needsAccess, language);
    case CapturePermissionValue::notDetermined:
        return AppLocalization::value(AppText::notRequested, language);
    case CapturePermissionValue::restricted:
        return AppLocalization::value(AppText::restricted, language);
    }
    return {};
}

void PermissionStatusCard::setStatus(CapturePermissionValue status, const QString& actionTitle) {
    if (status == m_status && actionTitle == m_actionTitle) {
        return;
    }
    m_status = status;
    m_actionTitle = actionTitle;
    applyStatus();
}

void PermissionStatusCard::applyStatus() {
    const bool authorized = m_status == CapturePermissionValue::authorized;
    m_icon->setColour(authorized ? AppTheme::success : AppTheme::accent);
    m_statusLabel->setText(statusText(m_status, m_language));
    if (authorized) {
        delete m_button;
        m_button = nullptr;
        if (!m_checkmark) {
            m_checkmark = new SymbolView(QStringLiteral("checkmark.circle.fill"),
                                         setupIconSize(TextStyle::headline), AppTheme::success);
            m_checkmark->setObjectName(QStringLiteral("checkmark"));
            m_checkmark->setAccessibleName(AppLocalization::value(AppText::allowed, m_language));
            m_layout->addWidget(m_checkmark, 0, Qt::AlignVCenter);
        }
        return;
    }
    delete m_checkmark;
    m_checkmark = nullptr;
    if (m_status == CapturePermissionValue::restricted) {
        // No sound server: neither the sound settings nor a grant can help, so no button offers to.
        delete m_button;
        m_button = nullptr;
        return;
    }
    if (!m_button) {
        m_button = new GlassButton(QString(), {AppTheme::accent, GlassButtonStyle::Prominence::secondary});
        m_button->setObjectName(QStringLiteral("actionButton"));
        connect(m_button, &QAbstractButton::clicked, this, [this] {
            // The rectangle as it is now, not as it was at some earlier layout.
            std::optional<QRect> frame = m_button ? globalFrame(*m_button) : std::nullopt;
            if (frame) {
                // The painted body, without the room kept around it for scale and shadow.
                const QRect body = m_button->bodyRect().toAlignedRect();
                frame = QRect(frame->topLeft() + body.topLeft(), body.size());
            }
            if (m_action) {
                m_action(frame);
            }
        });
        m_layout->addWidget(m_button, 0, Qt::AlignVCenter);
    }
    m_button->setText(actionText(m_actionTitle));
    m_button->updateGeometry();
}

} // namespace vz
