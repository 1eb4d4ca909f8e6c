#pragma once

class QMenu;

namespace vz {

// Empties a menu that is about to be filled again. QMenu::clear() drops only the actions the menu
// owns, not the submenus and action groups of the last fill; those may be running the very click
// that refills the menu, so they go once it returns.
void resetMenu(QMenu& menu);

} // namespace vz
