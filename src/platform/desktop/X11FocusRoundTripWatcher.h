#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdint>

namespace vz {

// Tells when the X keyboard focus went from one of this program's windows to another program's and
// back without Qt noticing either move. Qt's X11 plugin waits a moment after a window loses the focus
// for one of the program's own windows to take it, and reads a focus that comes back to the same
// window meanwhile as no change. Read together, as after the program was stopped or busy while the
// user was in another program (a later launch's alert that it did not answer), the two events leave
// the window active as if it had never been left: Qt tells nobody, a screen reader above all, which
// heard the other window take the keyboard and now hears nothing of its return.
//
// On X11 only; elsewhere it never hears an X event and says nothing. GUI thread.
class X11FocusRoundTripWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches the application's events from now on, for its life.
    explicit X11FocusRoundTripWatcher(QObject* parent = nullptr);
    ~X11FocusRoundTripWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Once Qt has handled the focus's return to `window`, still its focus window: Qt told nothing.
    void roundTripUnnoticed(QWindow* window);

private:
    void left(QWindow& window);
    void entered(QWindow& window);
    void settle();

    // The focus window the X focus left, until Qt changes its focus window or the focus goes on.
    QPointer<QWindow> m_left;
    // The window it came back to, until Qt has handled the events read with the return.
    QPointer<QWindow> m_returned;
};

} // namespace vz
