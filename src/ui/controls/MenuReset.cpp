#include "ui/controls/MenuReset.h"

#include <QActionGroup>
#include <QMenu>

namespace vz {

void resetMenu(QMenu& menu) {
    for (QObject* child : menu.children()) {
        if (qobject_cast<QMenu*>(child) != nullptr || qobject_cast<QActionGroup*>(child) != nullptr) {
            child->deleteLater();
        }
    }
    menu.clear();
}

} // namespace vz
