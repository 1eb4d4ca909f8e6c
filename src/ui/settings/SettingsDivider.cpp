#include "ui/settings/SettingsDivider.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vz {

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::instance().color(AppTheme::strokeSubtle));
}

} // namespace vz
