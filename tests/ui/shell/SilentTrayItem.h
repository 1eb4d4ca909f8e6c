#pragma once

#include "app/tray/TrayItem.h"

namespace vz::test {

// A tray item that shows nothing, for tests of the application that do not look at the tray.
class SilentTrayItem final : public TrayItem {
public:
    void setHandlers(Handlers) override {}
    void setRecordingIcon(bool) override {}
    void setToolTip(const QString&) override {}
    void setToggleItem(const QString&, bool) override {}
    void setElapsedItem(const QString&, bool) override {}
    void setOpenWindowItem(const QString&, bool) override {}
    void setQuitItem(const QString&) override {}
};

} // namespace vz::test
