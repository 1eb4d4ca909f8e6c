#pragma once

#include "ui/controls/FocusPlace.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vz {

// The keyboard never lands nowhere. Qt clears a window's focus without asking for the next control
// when what holds the focused control goes away with it: a holder disabled, hidden or deleted with
// the control inside, a guide or card that leaves on its own. The keeper remembers where each
// window's keyboard was and, on the next turn of the event loop, hands it to the nearest control of
// the same row or pane, as a control disabled on its own hands it on (ReadingOrder::moveFocus); a
// control that is only disabled takes it back once it is enabled again (FocusReturn). A window whose
// keyboard went nowhere while another window was active gets it there when it is active again,
// instead of on its first control. Popups (menus) are not windows of their own here.
class FocusKeeper : public QObject {
    Q_OBJECT

public:
    // Once, for every window of the application; later calls do nothing. Needs the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusKeeper();

    struct Kept {
        QPointer<QWidget> window;
        FocusPlace place;
    };

    void follow(QWidget* now);
    void settle();
    void restore(QWidget& window);
    Kept* keptFor(const QWidget& window);

    std::vector<Kept> m_kept;
    bool m_settling = false;
};

} // namespace vz
