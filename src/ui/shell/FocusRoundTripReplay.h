#pragma once

#include <QObject>
#include <QWindow>

namespace vz {

// Gives the widgets the window activation that Qt's X11 plugin leaves out when the keyboard went to
// another program's window and came back before Qt noticed it leave (see X11FocusRoundTripWatcher):
// within Qt's short wait, or while this program was not reading its events, as when a later launch
// showed its alert while this instance was stopped, and the alert went once this instance answered
// and brought its window forward. The window is deactivated and activated again, as it would have
// been had the events been read in time, so that everything that follows activations hears it: a
// screen reader above all, through the accessibility bridge's own window activation, hears the window
// and the control that has the keyboard, as on any window that comes forward. Qt told nothing of the
// return, so nothing is told twice.
class FocusRoundTripReplay : public QObject {
    Q_OBJECT

public:
    // Once, for every window of the application; later calls do nothing. Needs the application.
    static void install();

private:
    FocusRoundTripReplay();
    static void replay(QWindow& window);
};

} // namespace vz
