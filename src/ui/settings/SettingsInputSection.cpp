#include "ui/settings/SettingsInputSection.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"
#include "core/records/SourceMode.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/recording/MicrophoneMenu.h"
#include "ui/settings/SettingsMenuField.h"
#include "ui/theme/TextStyle.h"

#include <QVBoxLayout>

namespace vz {

SettingsInputSection::SettingsInputSection(AppReadiness& readiness, QWidget* parent)
    : SettingsSection(AppLocalization::value(AppText::input, readiness.language()), QStringLiteral("mic"),
                      parent),
      m_readiness(readiness) {
    setObjectName(QStringLiteral("inputSection"));
    contentLayout()->setSpacing(14);
    m_caption = new ThemedLabel(AppLocalization::value(AppText::microphoneInput, readiness.language()),
                                TextStyle::callout, AppTheme::textSecondary, QFont::Medium);
    m_field = new SettingsMenuField(QStringLiteral("mic"));
    m_field->setObjectName(QStringLiteral("settingsMicrophoneMenu"));
    connect(m_field, &SettingsMenuField::aboutToOpen, this,
            [this] { MicrophoneMenu::populate(*m_field->itemMenu(), m_readiness); });
    // The caption names the picker for assistive technology.
    m_caption->setBuddy(m_field);
    contentLayout()->addWidget(m_caption);
    contentLayout()->addWidget(m_field);

    connect(&readiness, &AppReadiness::selectedSourceModeChanged, this, &SettingsInputSection::follow);
    connect(&readiness, &AppReadiness::audioInputsChanged, this, &SettingsInputSection::follow);
    connect(&readiness, &AppReadiness::selectedMicrophoneIDChanged, this, &SettingsInputSection::follow);
    follow();
}

void SettingsInputSection::follow() {
    const bool takesMicrophone = includesMicrophone(m_readiness.selectedSourceMode());
    m_caption->setColour(takesMicrophone ? AppTheme::textSecondary : AppTheme::textMuted);
    m_field->setLabel(MicrophoneMenu::selectedInputName(m_readiness));
    m_field->setMuted(!takesMicrophone);
    MicrophoneMenu::populate(*m_field->itemMenu(), m_readiness);
}

} // namespace vz
