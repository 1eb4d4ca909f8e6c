#include "ui/controls/ReadingOrder.h"

#include "ui/controls/FocusReturn.h"
#include "ui/controls/FocusRing.h"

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

void collect(const QWidget* parent, const QWidget* place, std::vector<QWidget*>& stops) {
    std::vector<QWidget*> children;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow() || (child->isHidden() && child != place)) {
            continue;
        }
        auto at = children.begin();
        while (at != children.end() && !readsBefore(child->geometry(), (*at)->geometry())) {
            ++at;
        }
        children.insert(at, child);
    }
    for (QWidget* child : children) {
        if (isTabStop(child) || child == place) {
            stops.push_back(child);
        }
        if (!child->isHidden()) {
            collect(child, place, stops);
        }
    }
}

} // namespace

std::vector<QWidget*> tabStops(const QWidget* root, const QWidget* place) {
    std::vector<QWidget*> stops;
    if (root != nullptr) {
        collect(root, place, stops);
    }
    return stops;
}

const QWidget* placeOf(const QWidget* root, const QWidget* focused) {
    if (root == nullptr || focused == nullptr || !root->isAncestorOf(focused)) {
        return nullptr;
    }
    const QWidget* place = focused;
    for (const QWidget* widget = focused; widget != root; widget = widget->parentWidget()) {
        if (widget->isHidden()) {
            place = widget;
        }
    }
    return place;
}

bool canHold(const QWidget* widget) {
    // A control that takes no focus may still be given it for a while (the menu bar while it is
    // walked from the keyboard); while it has it, the keyboard is somewhere.
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() != Qt::NoFocus || widget == QApplication::focusWidget());
}

Surroundings surroundings(const QWidget* root, const QWidget* control) {
    Surroundings around;
    const QWidget* place = placeOf(root, control);
    if (place == nullptr) {
        return around;
    }
    const std::vector<QWidget*> stops = tabStops(root, place);
    around.stops.assign(stops.begin(), stops.end());
    around.at = static_cast<std::size_t>(std::find(stops.begin(), stops.end(), place) - stops.begin());
    for (QWidget* holder = control->parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
        around.holders.emplace_back(holder);
        if (holder == root) {
            break;
        }
    }
    return around;
}

QWidget* nearestStop(const Surroundings& around, const std::function<bool(const QWidget*)>& usable) {
    const std::vector<QPointer<QWidget>>& stops = around.stops;
    const auto heldBy = [&](const QWidget* holder, const QWidget* stop) {
        return stop != nullptr && holder->isAncestorOf(stop) && usable(stop);
    };
    for (const QPointer<QWidget>& holder : around.holders) {
        if (holder == nullptr) {
            continue;
        }
        for (std::size_t i = around.at + 1; i < stops.size(); ++i) {
            if (heldBy(holder, stops[i])) {
                return stops[i];
            }
        }
        for (std::size_t i = std::min(around.at, stops.size()); i-- > 0;) {
            if (heldBy(holder, stops[i])) {
                return stops[i];
            }
        }
    }
    return nullptr;
}

bool moveFocus(const QWidget* root, bool next) {
    if (root == nullptr) {
        return false;
    }
    // The window's own focus widget: the application's while the window is active, and the one that
    // gets the keyboard back while an alert over the window has it.
    QWidget* focused = root->window()->focusWidget();
    const QWidget* place = placeOf(root, focused);
    const std::vector<QWidget*> stops = tabStops(root, place);
    const auto at = std::find(stops.begin(), stops.end(), place);
    const bool leaving = at != stops.end() && (!focused->isEnabled() || !focused->isVisible());
    QWidget* target = nullptr;
    if (leaving) {
        target = nearestStop(surroundings(root, focused),
                             [&](const QWidget* stop) { return stop != place && isTabStop(stop); });
    } else if (!stops.empty()) {
        const auto count = static_cast<std::ptrdiff_t>(stops.size());
        const std::ptrdiff_t index = at == stops.end()
                                         ? (next ? 0 : count - 1)
                                         : ((at - stops.begin()) + (next ? 1 : -1) + count) % count;
        target = stops[static_cast<std::size_t>(index)];
    }
    if (target == nullptr) {
        return false;
    }
    if (leaving) {
        FocusReturn::handOver(*focused, *target,
                              FocusRing::isKept(focused) ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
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
