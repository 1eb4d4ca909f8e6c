#pragma once

#include "core/records/ProcessingState.h"
#include "core/text/AppLanguage.h"
#include "core/theme/AppThemeToken.h"

#include <QWidget>

namespace vz {

// A small dot in the colour of a processing state; its accessible name is the state's title.
class StateDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 8;

    StateDot(ProcessingState state, AppLanguage language, QWidget* parent = nullptr);

    ProcessingState state() const { return m_state; }
    void setState(ProcessingState state);

    // Muted while at rest, the record colour while recording, the accent while processing,
    // success when complete and the warning colour for every failure.
    static AppThemeToken colour(ProcessingState state);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProcessingState m_state;
    AppLanguage m_language;
};

} // namespace vz
