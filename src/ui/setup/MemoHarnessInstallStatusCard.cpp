#include "ui/setup/MemoHarnessInstallStatusCard.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/setup/SetupViewParts.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr int kMinimumHeight = 58;
constexpr int kSpinnerDiameter = 16;

QString descriptionText(MemoHarness harness, AppLanguage language) {
    return setupText(harness == MemoHarness::opencode ? AppPhrase::openCodeHarnessDescription
                                                      : AppPhrase::codexHarnessDescription,
                     language);
}

} // namespace

MemoHarnessInstallStatusCard::MemoHarnessInstallStatusCard(MemoHarness harness, const QString& detail,
                                                           const QString& buttonTitle, bool isInstalling,
                                                           std::function<void()> action, AppLanguage language,
                                                           QWidget* parent)
    : HoverCardSurface({14, AppTheme::strokeLight, 0.55}, parent), m_harness(harness),
      m_buttonTitle(buttonTitle), m_isInstalling(isInstalling), m_action(std::move(action)),
      m_language(language) {
    setMinimumHeight(kMinimumHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(10);

    m_icon = new SymbolView(QString(), setupIconSize(TextStyle::headline), AppTheme::warning);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_layout->addWidget(setupIconColumn(m_icon));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ThemedLabel(AppLocalization::harnessDisplayName(harness) + QStringLiteral(" CLI"),
                                  TextStyle::callout, AppTheme::textSecondary, QFont::DemiBold);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    auto* description =
        new ThemedLabel(descriptionText(harness, language), TextStyle::caption, AppTheme::textMuted);
    description->setObjectName(QStringLiteral("description"));
    description->setMaximumLines(2);
    texts->addWidget(description);
    auto* detailLabel = new ThemedLabel(detail, TextStyle::caption, AppTheme::textMuted);
    detailLabel->setObjectName(QStringLiteral("detail"));
    detailLabel->setMaximumLines(2);
    m_detail = detailLabel;
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setCursor(Qt::IBeamCursor);
    texts->addWidget(m_detail);
    m_layout->addLayout(texts, 1);
    m_layout->addSpacing(8 - m_layout->spacing());
    applyInstalling();
}

void MemoHarnessInstallStatusCard::setDetail(const QString& detail) {
    if (detail != m_detail->text()) {
        m_detail->setText(detail);
    }
}

QString MemoHarnessInstallStatusCard::detail() const {
    return m_detail->text();
}

void MemoHarnessInstallStatusCard::setButtonTitle(const QString& buttonTitle) {
    m_buttonTitle = buttonTitle;
    if (m_button) {
        m_button->setText(actionText(buttonTitle));
        m_button->updateGeometry();
    }
}

void MemoHarnessInstallStatusCard::setInstalling(bool isInstalling) {
    if (isInstalling != m_isInstalling) {
        m_isInstalling = isInstalling;
        applyInstalling();
    }
}

void MemoHarnessInstallStatusCard::setAction(std::function<void()> action) {
    m_action = std::move(action);
}

void MemoHarnessInstallStatusCard::applyInstalling() {
    if (m_isInstalling) {
        m_icon->setSymbol(QStringLiteral("arrow.down.circle.fill"));
        m_icon->setColour(AppTheme::accent);
    } else {
        m_icon->setSymbol(m_harness == MemoHarness::opencode ? QStringLiteral("terminal")
                                                             : QStringLiteral("sparkles"));
        m_icon->setColour(AppTheme::warning);
    }
    if (m_isInstalling) {
        delete m_button;
        m_button = nullptr;
        if (!m_spinner) {
            m_spinner = new Spinner(kSpinnerDiameter);
            m_spinner->setObjectName(QStringLiteral("spinner"));
            m_spinner->setAccessibleName(
                AppLocalization::memoHarnessInstallRunningMessage(m_harness, m_language));
            m_layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
        }
    } else {
        delete m_spinner;
        m_spinner = nullptr;
        if (!m_button) {
            m_button = new GlassButton(actionText(m_buttonTitle),
                                       {AppTheme::accent, GlassButtonStyle::Prominence::secondary});
            m_button->setObjectName(QStringLiteral("installButton"));
            connect(m_button, &QAbstractButton::clicked, this, [this] {
                if (m_action) {
                    m_action();
                }
            });
            m_layout->addWidget(m_button, 0, Qt::AlignVCenter);
        }
    }
}

} // namespace vz
