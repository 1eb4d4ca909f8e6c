#pragma once

#include "core/records/SourceMode.h"
#include "ui/settings/SettingsSection.h"

#include <array>

namespace vz {

class AppReadiness;
class SettingsCaptureModeRow;

// The Settings window's capture section: one row per capture mode, the chosen one selected.
// Pressing a row chooses its mode, also when it is already chosen (the choice is stored again).
class SettingsCaptureSection : public SettingsSection {
    Q_OBJECT

public:
    explicit SettingsCaptureSection(AppReadiness& readiness, QWidget* parent = nullptr);

    // Microphone and system audio, microphone, system audio.
    const std::array<SettingsCaptureModeRow*, kAllSourceModes.size()>& rows() const { return m_rows; }

private:
    void follow();

    AppReadiness& m_readiness;
    std::array<SettingsCaptureModeRow*, kAllSourceModes.size()> m_rows{};
};

} // namespace vz
