#include "ui/controls/StateDot.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vz {

StateDot::StateDot(ProcessingState state, AppLanguage language, QWidget* parent)
    : QWidget(parent), m_state(state), m_language(language) {
    setFixedSize(kDiameter, kDiameter);
    setAccessibleName(AppLocalization::processingStateTitle(state, language));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StateDot::setState(ProcessingState state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    setAccessibleName(AppLocalization::processingStateTitle(state, m_language));
    update();
}

AppThemeToken StateDot::colour(ProcessingState state) {
    switch (state) {
    case ProcessingState::idle:
    case ProcessingState::recorded:
        return AppTheme::textMuted;
    case ProcessingState::recording:
        return AppTheme::record;
    case ProcessingState::transcribing:
    case ProcessingState::memoGenerating:
        return AppTheme::accent;
    case ProcessingState::complete:
        return AppTheme::success;
    case ProcessingState::recordingFailed:
    case ProcessingState::transcriptionFailed:
    case ProcessingState::memoFailed:
        return AppTheme::warning;
    }
    return AppTheme::textMuted;
}

void StateDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::instance().color(colour(m_state)));
    painter.drawEllipse(QRectF(rect()));
}

} // namespace vz
