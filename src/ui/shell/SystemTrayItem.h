#pragma once

#include "app/tray/TrayItem.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

namespace vz {

// The tray item on the desktop's tray (StatusNotifierItem or the X11 tray), with its menu.
class SystemTrayItem final : public QObject, public TrayItem {
    Q_OBJECT
public:
    // None when the desktop has no tray: the main window is then the only way back.
    static std::unique_ptr<TrayItem> createIfAvailable();

    SystemTrayItem();
    ~SystemTrayItem() override;

    void setHandlers(Handlers handlers) override;
    void setRecordingIcon(bool isRecording) override;
    void setToolTip(const QString& text) override;
    void setToggleItem(const QString& title, bool enabled) override;
    void setElapsedItem(const QString& title, bool visible) override;
    void setOpenWindowItem(const QString& title, bool visible) override;
    void setQuitItem(const QString& title) override;

    QSystemTrayIcon& icon() { return m_icon; }
    QMenu& menu() { return m_menu; }

private:
    Handlers m_handlers;
    QMenu m_menu;
    QAction* m_toggle = nullptr;
    QAction* m_elapsed = nullptr;
    QAction* m_openWindow = nullptr;
    QAction* m_quit = nullptr;
    QIcon m_idleIcon;
    QIcon m_recordingIcon;
    QSystemTrayIcon m_icon;
};

} // namespace vz
