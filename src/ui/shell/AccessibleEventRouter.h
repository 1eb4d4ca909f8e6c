#pragma once

namespace vz {

// Every event the program tells assistive tools passes through here on its way to the desktop's
// accessibility bus, so that a screen reader hears things in the order it acts on them:
// - an object that is not in the tree a screen reader walks sends nothing (the widgets an item view
//   paints its rows with, a scroll bar the view does not list): a reader that asks such an object
//   for its place finds none;
// - a text field that takes the focus tells of its caret only after its focus, or not at all: a
//   caret move that comes first reads as a silent move of the focus, and the field's name is never
//   spoken. A move held for a focus event that does not come in that turn of the event loop goes
//   out once, on the next;
// - a list that takes the focus hands it on to its current row, which a screen reader then reads,
//   instead of naming the list and its size and leaving the user to guess where they are;
// - a popup menu of its own that opens or closes is also told as a child added to or removed from the
//   window that lists it while it is open;
// - a window is told active only when it becomes so, not again each time the keyboard moves into a
//   popup menu over it and back, which a screen reader would announce as the window taking over.
class AccessibleEventRouter {
public:
    // Once, with the program's interfaces. Later calls do nothing. The events that pass go on to the
    // update handler installed before, if there was one, else to the desktop's bridge.
    static void install();
};

} // namespace vz
