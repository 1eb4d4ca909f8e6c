#include "ui/controls/FocusPlace.h"

#include "ui/controls/FocusRing.h"
#include "ui/controls/ReadingOrder.h"

#include <algorithm>

namespace vz {

namespace {

bool canHold(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
}

} // namespace

FocusPlace::FocusPlace(QWidget& window) : m_window(&window), m_control(window.focusWidget()) {
    if (m_control == nullptr) {
        return;
    }
    for (QWidget* holder = m_control->parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
        m_holders.emplace_back(holder);
        if (holder == &window) {
            break;
        }
    }
    const std::vector<QWidget*> stops = ReadingOrder::tabStops(&window, m_control);
    m_stops.assign(stops.begin(), stops.end());
    const auto at = std::find(stops.begin(), stops.end(), m_control.data());
    m_index = static_cast<std::size_t>(at - stops.begin());
    m_reason = FocusRing::isShown(m_control) ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

QWidget* FocusPlace::target() const {
    if (canHold(m_control)) {
        return m_control;
    }
    std::vector<QWidget*> stops;
    for (const QPointer<QWidget>& stop : m_stops) {
        stops.push_back(stop.data());
    }
    std::vector<const QWidget*> holders;
    for (const QPointer<QWidget>& holder : m_holders) {
        if (holder != nullptr) {
            holders.push_back(holder);
        }
    }
    if (QWidget* nearest = ReadingOrder::nearestStop(stops, m_index, holders, &canHold)) {
        return nearest;
    }
    // None of the controls around it is left: the first of those made since in its nearest holder.
    for (const QWidget* holder : holders) {
        if (const std::vector<QWidget*> now = ReadingOrder::tabStops(holder); !now.empty()) {
            return now.front();
        }
    }
    return nullptr;
}

void FocusPlace::restore() const {
    if (m_window == nullptr || canHold(m_window->focusWidget())) {
        return;
    }
    if (QWidget* next = target()) {
        next->setFocus(m_reason);
    }
}

} // namespace vz
