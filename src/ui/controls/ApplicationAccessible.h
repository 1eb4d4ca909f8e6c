#pragma once

#include "ui/controls/PopupListing.h"

#include <QAccessibleObject>

namespace vz {

// The application as Qt tells it, whose children are its windows and, after them, the open popup
// menus that name it as their parent: those that open over no window of the program's own, as a tray
// icon's menu.
class ApplicationAccessible : public PopupListing<QAccessibleApplication> {};

} // namespace vz
