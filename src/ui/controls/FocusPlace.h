#pragma once

#include "ui/controls/ReadingOrder.h"

#include <QPointer>
#include <QWidget>

namespace vz {

// Where a window's keyboard is at one moment, kept so that it can go back there later: the control
// that has it, and the stops around that control in reading order inside each of its holders, from
// the nearest (its row, its pane) out to the window. Nothing is kept when the window has no focus
// widget.
class FocusPlace {
public:
    FocusPlace() = default;
    explicit FocusPlace(QWidget& window);

    // The control that had the keyboard, when it can take it now; else the nearest control that can,
    // in its nearest holder that still has one: the next stop after it, else the one before, else the
    // holder's first. Null when nothing was kept or nothing is left.
    QWidget* target() const;
    // Gives the keyboard back to the window: to the window's focus widget when it can still hold it
    // (the control that had the keyboard, or where the keyboard was handed on to meanwhile), else to
    // `target`, found around the control as it stands now while it is still there. A control that is
    // only disabled takes the keyboard back once it is enabled again (see FocusReturn). An inactive
    // window gets it when it is active again.
    void restore() const;

private:
    FocusPlace(QWidget& window, QWidget& control, Qt::FocusReason reason);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
    // The control's neighbours and holders in the window as they were kept.
    ReadingOrder::Surroundings m_around;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
};

} // namespace vz
