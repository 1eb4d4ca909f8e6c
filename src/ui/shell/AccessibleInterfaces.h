#pragma once

namespace vz {

// The program's own interfaces for assistive tools: the painted controls that Qt cannot describe
// (chips, tabs and their list, the input pickers and level meter, the record button, the seek strip,
// the tag grid, the choice rows of Settings), every single-line text field (whose own interface
// tells of its text attributes in empty runs), every menu (which has one place in the tree, the item
// that holds it or the window it opens in), the main window and Settings as windows that list the
// menus open over them, the application, which lists those open over no such window, the title of an
// announced setup guide as a notification, an alert's button box, a stack of pages as a plain
// grouping, and every scroll area, whose built-in interface reads past its list of children when a
// scroll bar hides between a screen reader's count and its request. Installing them also routes the
// program's events (see AccessibleEventRouter).
class AccessibleInterfaces {
public:
    // Once, after the application object is made (its own factory must be asked after ours), before
    // anything asks for the application's interface, and before the first window. Later calls do
    // nothing.
    static void install();
};

} // namespace vz
