#include "ui/recording/WaveformSeekStrip.h"

#include "ui/controls/FocusRing.h"
#include "ui/recording/WaveformCard.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

constexpr double kFocusRingRadius = 8;

class SeekStripAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SeekStripAccessible(WaveformSeekStrip* strip) : QAccessibleWidget(strip, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        switch (type) {
        case QAccessible::Name:
            return card().accessibilityLabel();
        case QAccessible::Value:
            return card().valueText();
        case QAccessible::Description:
            // The bus of this desktop carries no value text, so a screen reader reads the time
            // as the description, in words.
            return card().spokenValueText();
        default:
            return QAccessibleWidget::text(type);
        }
    }

    int childCount() const override { return 0; }

    // In seconds, so that the number a screen reader reads is a time too.
    QVariant currentValue() const override { return card().progress() * length(); }
    // Only the step actions move the position.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return length(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return WaveformCard::kSeekStep * length(); }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }

    void doAction(const QString& name) override {
        if (name == increaseAction()) {
            card().adjustSeek(SeekAdjustment::increment);
        } else if (name == decreaseAction()) {
            card().adjustSeek(SeekAdjustment::decrement);
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    WaveformCard& card() const { return static_cast<WaveformSeekStrip*>(widget())->card(); }
    double length() const {
        const double duration = card().values().duration;
        return std::isfinite(duration) && duration > 0 ? duration : 0.0;
    }
};

} // namespace

QAccessibleInterface* WaveformSeekStrip::createAccessibleInterface(QWidget* widget) {
    return new SeekStripAccessible(static_cast<WaveformSeekStrip*>(widget));
}

WaveformSeekStrip::WaveformSeekStrip(WaveformCard& card) : QWidget(&card), m_card(card) {
    setObjectName(QStringLiteral("seekStrip"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    FocusRing::track(this);
}

void WaveformSeekStrip::announcePosition() {
    if (!QAccessible::isActive() || !isVisible()) {
        return;
    }
    // The value as the interface gives it (seconds), not the card's fraction.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
    if (accessible != nullptr && accessible->valueInterface() != nullptr) {
        QAccessibleValueChangeEvent value(this, accessible->valueInterface()->currentValue());
        QAccessible::updateAccessibility(&value);
    }
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

void WaveformSeekStrip::paintEvent(QPaintEvent*) {
    // The strip itself is clear; only its focus ring shows, around the plot it seeks in.
    if (FocusRing::isShown(this)) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kFocusRingRadius, kFocusRingRadius);
        FocusRing::paint(painter, ring, this);
    }
}

void WaveformSeekStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const WaveformGeometry geometry = WaveformGeometry::forWidth(m_card.width());
    const double x = event->position().x();
    const double rightStart = geometry.sideWidth + WaveformCard::kPlayButtonGap;
    if (x >= 0 && x < geometry.sideWidth) {
        m_dragRegionOffset = 0;
    } else if (x >= rightStart && x < rightStart + geometry.sideWidth) {
        m_dragRegionOffset = rightStart;
    } else {
        m_dragRegionOffset.reset();
        event->ignore();
        return;
    }
    m_drag = m_card.seekGesture(geometry.trackWidth, *m_dragRegionOffset);
    m_drag(x - *m_dragRegionOffset);
    event->accept();
}

void WaveformSeekStrip::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragRegionOffset && m_drag) {
        m_drag(event->position().x() - *m_dragRegionOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void WaveformSeekStrip::mouseReleaseEvent(QMouseEvent* event) {
    m_dragRegionOffset.reset();
    m_drag = nullptr;
    QWidget::mouseReleaseEvent(event);
}

void WaveformSeekStrip::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Left) {
            m_card.adjustSeek(SeekAdjustment::decrement);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Right) {
            m_card.adjustSeek(SeekAdjustment::increment);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace vz
