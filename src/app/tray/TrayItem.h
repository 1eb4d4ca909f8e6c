#pragma once

#include <QString>

#include <functional>

namespace vz {

// The item in the desktop's tray and its menu: start/stop, the elapsed time (never enabled), open
// the main window, quit. The controller decides every text and state; the item only shows them.
class TrayItem {
public:
    struct Handlers {
        std::function<void()> toggleRecording;
        std::function<void()> openMainWindow;
        std::function<void()> quit;
    };

    virtual ~TrayItem() = default;

    // A primary click on the icon calls openMainWindow as well.
    virtual void setHandlers(Handlers handlers) = 0;
    virtual void setRecordingIcon(bool isRecording) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setToggleItem(const QString& title, bool enabled) = 0;
    virtual void setElapsedItem(const QString& title, bool visible) = 0;
    virtual void setOpenWindowItem(const QString& title, bool visible) = 0;
    virtual void setQuitItem(const QString& title) = 0;
};

} // namespace vz
