#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace vz {

// The keyboard back where the user left it after a busy state: a control that is disabled while it
// has the keyboard (a button whose work is running) hands it on to its neighbour in reading order,
// and takes it back once it is enabled again, as long as the keyboard is still where it was put and
// the user has not acted in the window since. A move of the user's own inside the window, a key that
// acts there (not a modifier, a lock key or a screen reader's key pressed alone, but any of them held
// with another modifier), text typed through an input method, a click that something there takes or a
// menu opened over it lets the keyboard stay where the user has it; an alert or another
// window taking the keyboard for a while does not. The return looks as the
// leaving did: with the keyboard's focus ring when the control showed one.
class FocusReturn : public QObject {
    Q_OBJECT

public:
    // The keyboard leaves `from`, which can no longer hold it (disabled or hidden), for `to`. A
    // control waiting for the keyboard to come back from `from` now waits for it on `to`; else a
    // disabled `from` waits for it itself, and takes it back with `reason` (Tab when it showed the
    // focus ring: see FocusRing::isKept).
    static void handOver(QWidget& from, QWidget& to, Qt::FocusReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusReturn(QWidget& control, QWidget& landing, Qt::FocusReason reason);

    void giveBack();
    void finish();

    QWidget& m_control;
    QPointer<QWidget> m_landing;
    Qt::FocusReason m_reason;
    // What the user had done in the window when the keyboard left (see FocusKeeper::actionsIn).
    std::uint64_t m_actions;
    bool m_finished = false;
};

} // namespace vz
