#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vz {

// Both windows keep the desktop's own decorations; the only chrome we set is the title, and only
// when one is given. Applying it again changes nothing.
class WindowChromePolicy {
public:
    static void apply(QWidget& window, const std::optional<QString>& title);
};

} // namespace vz
