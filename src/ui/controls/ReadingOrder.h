#pragma once

#include <QWidget>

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

// The tab stops under `root`, in reading order: shown, enabled widgets that take focus by Tab.
std::vector<QWidget*> tabStops(const QWidget* root);

// Moves the focus to the next (or previous) stop under `root` after the focused widget, wrapping
// round at the ends, with the Tab (or Backtab) reason. False when `root` holds no stop.
bool moveFocus(const QWidget* root, bool next);

} // namespace ReadingOrder

} // namespace vz
