#pragma once

#include <QObject>
#include <QPointer>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QWidget;

namespace vz {

// Context menus asked for from the keyboard behave as a desktop's own menus do, for every control of
// the program, from one application-wide event filter:
// - Shift+F10, and the menu key where the window system does not turn it into a request itself, asks
//   the focused control for its context menu, when the control does nothing with the key itself;
// - a menu that opens for a keyboard request opens with its first enabled item active, which a screen
//   reader is told as the focus; in a menu where nothing is enabled, its first item, dimmed (a menu
//   opened with the mouse opens with no item active, as before);
// - when such a menu closes and the keyboard is back on the control it was asked for, that control's
//   focus is told again, so a screen reader says where the user is.
class KeyboardContextMenu : public QObject {
    Q_OBJECT

public:
    // Once, after the application object is made; later calls do nothing while it lives.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardContextMenu() = default;

    bool deliverKey(QWidget& receiver, QKeyEvent& event);
    bool deliverRequest(QWidget& receiver, QContextMenuEvent& event);
    void adopt(QMenu& menu);

    // Nonzero while a keyboard request for a context menu is delivered: menus shown meanwhile are its.
    int m_requests = 0;
    bool m_deliveringKey = false;
    // The control the request being delivered was made on.
    QPointer<QWidget> m_origin;
    // Menus shown for the request being delivered, activated once it has been delivered.
    QList<QPointer<QMenu>> m_shown;
};

} // namespace vz
