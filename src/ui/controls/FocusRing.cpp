#include "ui/controls/FocusRing.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace vz {

namespace {

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// Focus that leaves and comes back with the window or a popup is the same focus as before.
bool keepsPreviousLook(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

FocusRing* ringOf(const QWidget* widget) {
    return widget->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

FocusRing::FocusRing(QWidget* widget) : QObject(widget) {
    widget->installEventFilter(this);
}

void FocusRing::track(QWidget* widget) {
    if (widget != nullptr && ringOf(widget) == nullptr) {
        new FocusRing(widget);
    }
}

bool FocusRing::isShown(const QWidget* widget) {
    if (widget == nullptr || !widget->hasFocus()) {
        return false;
    }
    const FocusRing* ring = ringOf(widget);
    return ring != nullptr && ring->m_byKeyboard;
}

bool FocusRing::isKept(const QWidget* widget) {
    if (widget == nullptr || widget->window()->focusWidget() != widget) {
        return false;
    }
    const FocusRing* ring = ringOf(widget);
    return ring != nullptr && ring->m_byKeyboard;
}

void FocusRing::paint(QPainter& painter, const QPainterPath& outline, const QWidget* widget) {
    if (isShown(widget)) {
        stroke(painter, outline);
    }
}

void FocusRing::stroke(QPainter& painter, const QPainterPath& outline) {
    painter.save();
    // The ring is the control's outline and stays fully opaque whatever the control's own opacity.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::instance().color(AppTheme::accent), kWidth));
    painter.drawPath(outline);
    painter.restore();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (!keepsPreviousLook(reason)) {
            m_byKeyboard = event->type() == QEvent::FocusIn && isKeyboardReason(reason);
        }
        static_cast<QWidget*>(watched)->update();
    }
    return false;
}

} // namespace vz
