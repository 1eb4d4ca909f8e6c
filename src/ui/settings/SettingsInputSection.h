#pragma once

#include "ui/settings/SettingsSection.h"

namespace vz {

class AppReadiness;
class SettingsMenuField;

// The Settings window's input section: the microphone menu under its caption. Both are muted
// while the chosen capture mode leaves the microphone out; unlike the capture card's menu, this
// one stays usable while a recording runs.
class SettingsInputSection : public SettingsSection {
    Q_OBJECT

public:
    explicit SettingsInputSection(AppReadiness& readiness, QWidget* parent = nullptr);

    SettingsMenuField* field() const { return m_field; }
    ThemedLabel* caption() const { return m_caption; }

private:
    void follow();

    AppReadiness& m_readiness;
    ThemedLabel* m_caption;
    SettingsMenuField* m_field;
};

} // namespace vz
