#include "ui/settings/SettingsCaptureSection.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppReadiness.h"
#include "core/records/SourceMode.h"
#include "ui/settings/SettingsCaptureModeRow.h"

#include <QVBoxLayout>

namespace vz {

namespace {

constexpr std::array kSourceModes{SourceMode::microphoneAndSystem, SourceMode::microphone,
                                  SourceMode::systemAudio};
constexpr std::array kSourceModeSymbols{"waveform", "mic", "speaker.wave.2"};
static_assert(kSourceModes.size() == kAllSourceModes.size(), "one row for every source mode");

} // namespace

SettingsCaptureSection::SettingsCaptureSection(AppReadiness& readiness, QWidget* parent)
    : SettingsSection(AppLocalization::value(AppText::capture, readiness.language()),
                      QStringLiteral("waveform"), parent),
      m_readiness(readiness) {
    setObjectName(QStringLiteral("captureSection"));
    contentLayout()->setSpacing(8);
    const AppLanguage language = readiness.language();
    for (std::size_t index = 0; index < kSourceModes.size(); ++index) {
        const SourceMode mode = kSourceModes[index];
        auto* row =
            new SettingsCaptureModeRow(AppLocalization::localizedCaptureModeOption(mode, language),
                                       QString::fromLatin1(kSourceModeSymbols[index]), false, language);
        row->setObjectName(QString::fromUtf8(rawValue(mode)));
        connect(row, &QAbstractButton::clicked, this,
                [this, mode] { m_readiness.setSelectedSourceMode(mode); });
        m_rows[index] = row;
        contentLayout()->addWidget(row);
    }
    connect(&readiness, &AppReadiness::selectedSourceModeChanged, this, &SettingsCaptureSection::follow);
    follow();
}

void SettingsCaptureSection::follow() {
    for (std::size_t index = 0; index < kSourceModes.size(); ++index) {
        m_rows[index]->setSelected(kSourceModes[index] == m_readiness.selectedSourceMode());
    }
}

} // namespace vz
