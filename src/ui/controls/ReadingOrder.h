#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vz {

// Tab and Shift+Tab in reading order: the controls inside a view in the order a reader meets them
// on screen, top to bottom and, within a row, left to right — whenever they were built. Qt's own
// chain follows creation order, so rows and chips built later (a tag strip refilled, a memo
// shown, a pane shown again) would otherwise be reached only after everything else.
//
// Siblings are ordered by their geometry (one entirely above another comes first; side by side,
// the left one first), and each sibling's own controls follow it before the next sibling's.
namespace ReadingOrder {

// The tab stops under `root`, in reading order: shown, enabled widgets that take focus by Tab. With
// `place` under `root`, it stands at its own place among them whatever its state, and so does a
// hidden widget given as `place` (without what it holds): what comes before and after a control that
// can no longer hold the keyboard.
std::vector<QWidget*> tabStops(const QWidget* root, const QWidget* place = nullptr);

// Where `focused` stands among the stops under `root`: itself, or the outermost hidden widget that
// holds it (a hidden holder's controls are no stops, and it stands for them). Null when `focused` is
// not under `root`.
const QWidget* placeOf(const QWidget* root, const QWidget* focused);

// Whether `widget` can have the keyboard now: shown, enabled and taking the focus in some way (a
// control the user clicked into counts, unlike a tab stop, which Tab must reach), or having it now.
bool canHold(const QWidget* widget);

// The stops around one place under `root`, as they stood when this was made: the stops in reading
// order with the place among them, and the widgets that hold the place, nearest first, up to and with
// `root`. Kept, it still tells the place's neighbours once the place itself has gone.
struct Surroundings {
    std::vector<QPointer<QWidget>> stops;
    std::size_t at = 0;
    std::vector<QPointer<QWidget>> holders;
};

// Around `control` under `root`: the control stands at its place among the stops whatever its state,
// or, inside a hidden holder, the outermost hidden holder stands for it (see placeOf). Empty when
// `control` is not under `root`.
Surroundings surroundings(const QWidget* root, const QWidget* control);

// The stop nearest to the place that `usable` accepts, inside the nearest holder that holds one: the
// next after the place there, else the one before. Null when `usable` accepts none of them. The one
// walk for "where does the keyboard go from here".
QWidget* nearestStop(const Surroundings& around, const std::function<bool(const QWidget*)>& usable);

// Moves the focus to the next (or previous) stop under `root` after the window's focus widget,
// wrapping round at the ends, with the Tab (or Backtab) reason. False when `root` holds no stop.
//
// Qt moves the focus on this way from a focused control that is disabled or hidden (an inactive
// window's too, whose focus widget gets the keyboard when the window is active again). Then the
// focus goes to the control's nearest stop (see nearestStop): its neighbour in its row, else in its
// pane, never round to the window's first control; and a disabled control gets the focus back once
// it is enabled again (see FocusReturn).
bool moveFocus(const QWidget* root, bool next);

} // namespace ReadingOrder

} // namespace vz
