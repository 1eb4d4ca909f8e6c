#include "ui/controls/FocusPlace.h"

#include "ui/controls/FocusReturn.h"
#include "ui/controls/FocusRing.h"

namespace vz {

namespace {

Qt::FocusReason reasonOf(const QWidget* control) {
    return FocusRing::isKept(control) ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

} // namespace

FocusPlace::FocusPlace(QWidget& window) {
    if (QWidget* control = window.focusWidget()) {
        *this = FocusPlace(window, *control, reasonOf(control));
    }
}

FocusPlace::FocusPlace(QWidget& window, QWidget& control, Qt::FocusReason reason)
    : m_window(&window), m_control(&control), m_reason(reason) {
    // The window itself, or a control outside it, has no holders and no stops around it in the window.
    if (&control != &window && window.isAncestorOf(&control)) {
        m_around = ReadingOrder::surroundings(&window, &control);
    }
}

QWidget* FocusPlace::target() const {
    using ReadingOrder::canHold;
    if (canHold(m_control)) {
        return m_control;
    }
    if (QWidget* nearest = ReadingOrder::nearestStop(m_around, &canHold)) {
        return nearest;
    }
    // None of the controls around it is left: the first of those made since in its nearest holder.
    for (const QPointer<QWidget>& holder : m_around.holders) {
        if (holder == nullptr) {
            continue;
        }
        if (const std::vector<QWidget*> now = ReadingOrder::tabStops(holder); !now.empty()) {
            return now.front();
        }
    }
    return nullptr;
}

void FocusPlace::restore() const {
    if (m_window == nullptr || ReadingOrder::canHold(m_window->focusWidget())) {
        return;
    }
    // The stops kept when the control had the keyboard may be out of date by now; while the control
    // is still in the window its neighbours are read again.
    const bool stays = m_control != nullptr && m_control != m_window && m_window->isAncestorOf(m_control);
    QWidget* next = stays ? FocusPlace(*m_window, *m_control, m_reason).target() : target();
    if (next == nullptr) {
        return;
    }
    if (stays && next != m_control) {
        FocusReturn::handOver(*m_control, *next, m_reason);
    }
    next->setFocus(m_reason);
}

} // namespace vz
