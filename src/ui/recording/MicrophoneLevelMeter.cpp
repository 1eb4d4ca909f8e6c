#include "ui/recording/MicrophoneLevelMeter.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

constexpr double kCornerRadius = 4;

class LevelMeterAccessible : public QAccessibleWidget {
public:
    explicit LevelMeterAccessible(MicrophoneLevelMeter* meter)
        : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            return static_cast<MicrophoneLevelMeter*>(widget())->accessibleValue();
        }
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface* levelMeterFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(MicrophoneLevelMeter::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new LevelMeterAccessible(static_cast<MicrophoneLevelMeter*>(object));
    }
    return nullptr;
}

} // namespace

MicrophoneLevelMeter::MicrophoneLevelMeter(std::vector<double> levels, bool isActive, QWidget* parent)
    : QWidget(parent), m_levels(std::move(levels)), m_isActive(isActive),
      m_fill(new SpringValue(
          displayedLevel(), [this] { update(); }, this)) {
    static const bool installed = [] {
        QAccessible::installFactory(&levelMeterFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("levelMeter"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void MicrophoneLevelMeter::setLevels(const std::vector<double>& levels, bool isActive) {
    const bool activeChanged = m_isActive != isActive;
    m_levels = levels;
    m_isActive = isActive;
    m_fill->animateTo(displayedLevel(), Springs::levelMeter, false);
    if (activeChanged) {
        update();
    }
}

double MicrophoneLevelMeter::displayedLevel(const std::vector<double>& levels, bool isActive) {
    if (!isActive || levels.empty() || !std::isfinite(levels.back())) {
        return 0;
    }
    return std::clamp(levels.back(), 0.0, 1.0);
}

double MicrophoneLevelMeter::displayedLevel() const {
    return displayedLevel(m_levels, m_isActive);
}

QString MicrophoneLevelMeter::accessibleValue() const {
    return QString::number(std::lround(displayedLevel() * 100)) + QLatin1Char('%');
}

double MicrophoneLevelMeter::paintedLevel() const {
    return m_fill->value();
}

void MicrophoneLevelMeter::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_isActive ? 1.0 : 0.62);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, kCornerRadius, kCornerRadius);
    painter.fillPath(trackShape, theme.color(AppTheme::controlFill, m_isActive ? 0.95 : 0.78));
    painter.setPen(QPen(theme.color(AppTheme::strokeLight, m_isActive ? 1.0 : 0.72), 1));
    painter.drawPath(trackShape);
    const double fillWidth =
        std::max(0.0, static_cast<double>(width())) * std::clamp(paintedLevel(), 0.0, 1.0);
    if (m_isActive && fillWidth > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, fillWidth, height()), std::min(kCornerRadius, fillWidth / 2),
                            kCornerRadius);
        painter.fillPath(fill, theme.color(AppTheme::accent, 0.92));
    }
}

} // namespace vz
