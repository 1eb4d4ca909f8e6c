#include "ui/controls/ReadingOrder.h"

#include <QApplication>
#include <QScrollArea>

#include <algorithm>

namespace vz::ReadingOrder {

namespace {

// Whether `a` comes before `b` among siblings. Not a strict weak order for every arrangement, so
// the siblings are placed by a stable insertion rather than std::sort.
bool readsBefore(const QRect& a, const QRect& b) {
    if (a.bottom() < b.top() + 2) {
        return true;
    }
    if (b.bottom() < a.top() + 2) {
        return false;
    }
    return a.left() < b.left();
}

bool isTabStop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
           widget->focusProxy() == nullptr && !widget->size().isEmpty();
}

void collect(const QWidget* parent, std::vector<QWidget*>& stops) {
    std::vector<QWidget*> children;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow() || child->isHidden()) {
            continue;
        }
        auto at = children.begin();
        while (at != children.end() && !readsBefore(child->geometry(), (*at)->geometry())) {
            ++at;
        }
        children.insert(at, child);
    }
    for (QWidget* child : children) {
        if (isTabStop(child)) {
            stops.push_back(child);
        }
        collect(child, stops);
    }
}

} // namespace

std::vector<QWidget*> tabStops(const QWidget* root) {
    std::vector<QWidget*> stops;
    if (root != nullptr) {
        collect(root, stops);
    }
    return stops;
}

bool moveFocus(const QWidget* root, bool next) {
    const std::vector<QWidget*> stops = tabStops(root);
    if (stops.empty()) {
        return false;
    }
    QWidget* focused = QApplication::focusWidget();
    const auto at = std::find(stops.begin(), stops.end(), focused);
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t index = 0;
    if (at == stops.end()) {
        index = next ? 0 : count - 1;
    } else {
        index = ((at - stops.begin()) + (next ? 1 : -1) + count) % count;
    }
    QWidget* target = stops[static_cast<std::size_t>(index)];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A stop inside a scrolled column comes into view, from whichever side the focus came.
    for (QWidget* parent = target->parentWidget(); parent != nullptr && parent != root;
         parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            scroll->ensureWidgetVisible(target, 24, 24);
        }
    }
    return true;
}

} // namespace vz::ReadingOrder
