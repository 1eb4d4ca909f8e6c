#include "ui/setup/PermissionRow.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/setup/SetupViewParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vz {

PermissionRow::PermissionRow(const QString& title, bool isAuthorized, const QString& systemImage,
                             std::function<void()> action, AppLanguage language, QWidget* parent)
    : HoverCardSurface({9, AppTheme::strokeSubtle, 0}, parent), m_isAuthorized(isAuthorized),
      m_action(std::move(action)), m_language(language) {
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 10, 12, 10);
    m_layout->setSpacing(12);

    m_icon = new SymbolView(systemImage, setupIconSize(TextStyle::callout), AppTheme::warning);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_layout->addWidget(setupIconColumn(m_icon));

    const SetupTitleAndStatus texts = setupTitleAndStatus(title, true);
    m_status = texts.status;
    m_layout->addLayout(texts.layout, 1);
    applyState();
}

void PermissionRow::setAuthorized(bool isAuthorized) {
    if (isAuthorized != m_isAuthorized) {
        m_isAuthorized = isAuthorized;
        applyState();
    }
}

void PermissionRow::applyState() {
    m_icon->setColour(m_isAuthorized ? AppTheme::success : AppTheme::warning);
    m_status->setText(
        AppLocalization::value(m_isAuthorized ? AppText::allowed : AppText::needsAccess, m_language));
    m_status->setColour(m_isAuthorized ? AppTheme::success : AppTheme::textMuted);
    if (m_isAuthorized) {
        delete m_openButton;
        m_openButton = nullptr;
        if (!m_checkmark) {
            // Decoration: the status line already says "Allowed".
            m_checkmark = new SymbolView(QStringLiteral("checkmark.circle.fill"),
                                         setupIconSize(TextStyle::callout), AppTheme::success);
            m_checkmark->setObjectName(QStringLiteral("checkmark"));
            m_layout->addWidget(m_checkmark, 0, Qt::AlignVCenter);
        }
    } else {
        delete m_checkmark;
        m_checkmark = nullptr;
        if (!m_openButton) {
            m_openButton = new GlassButton(AppLocalization::value(AppText::open, m_language),
                                           {AppTheme::accent, GlassButtonStyle::Prominence::secondary});
            m_openButton->setObjectName(QStringLiteral("openButton"));
            connect(m_openButton, &QAbstractButton::clicked, this, [this] {
                if (m_action) {
                    m_action();
                }
            });
            m_layout->addWidget(m_openButton, 0, Qt::AlignVCenter);
        }
    }
}

} // namespace vz
