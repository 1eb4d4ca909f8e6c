#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace vz {

// The top-level windows of an X11 desktop as its window manager publishes them (EWMH): which one
// is active, their stacking order, class names and frames. Has its own connection to the server,
// so it works whatever Qt's platform plugin is; every call is a short round trip, made only when
// asked. Main thread only.
class X11WindowList : public QObject {
    Q_OBJECT

public:
    struct Window {
        std::uint32_t id = 0;
        // The two halves of WM_CLASS ("pavucontrol", "Pavucontrol").
        QString instanceName;
        QString className;
        // _NET_WM_WINDOW_TYPE is normal, or missing (which means normal for a top-level window).
        bool isNormal = false;
        // On screen, the window manager's frame included (_NET_FRAME_EXTENTS), in device-independent
        // pixels (top-left origin).
        QRectF frame;
    };

    // Nullptr when no X server answers at `displayName` ($DISPLAY when empty).
    static std::unique_ptr<X11WindowList> open(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~X11WindowList() override;

    std::optional<std::uint32_t> activeWindow() const;
    // WM_CLASS, type and frame of one window; nullopt when it is gone.
    std::optional<Window> window(std::uint32_t id) const;
    // Only the WM_CLASS halves of one window (id, names; no type or frame): one property read.
    Window windowClass(std::uint32_t id) const;
    // Every managed window, front first (_NET_CLIENT_LIST_STACKING reversed).
    std::vector<Window> windowsFrontFirst() const;
    // Only the windows whose WM_CLASS (instance, class) `wanted` accepts; the others cost one
    // property read each instead of the whole description.
    std::vector<Window> windowsFrontFirst(
        const std::function<bool(const QString& instanceName, const QString& className)>& wanted) const;

    // Asks the window manager to keep the window above the others and on every desktop.
    void keepAboveOnAllDesktops(std::uint32_t id) const;
    // A 32-bit CARDINAL property of a window (_NET_WM_WINDOW_OPACITY, ...).
    std::optional<std::uint32_t> cardinalProperty(std::uint32_t id, const QByteArray& name) const;
    bool isMapped(std::uint32_t id) const;

    // Native pixels to device-independent pixels, on the screen that holds the rectangle's centre.
    static QRectF toDeviceIndependent(const QRect& native);

signals:
    // _NET_ACTIVE_WINDOW changed.
    void activeWindowChanged();

private:
    struct Atoms;
    X11WindowList(xcb_connection_t* connection, int screenNumber, QObject* parent);
    void readEvents();
    std::uint32_t atom(const QByteArray& name) const;
    std::vector<std::uint32_t> windowProperty(std::uint32_t id, std::uint32_t property, std::uint32_t type,
                                              std::uint32_t maxItems) const;

    xcb_connection_t* m_connection;
    std::uint32_t m_root = 0;
    std::unique_ptr<Atoms> m_atoms;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vz
