#pragma once

#include "ui/controls/FocusPlace.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QMouseEvent;
#include <vector>

namespace vz {

// The one owner of where each window's keyboard goes back to. It remembers where the keyboard was in
// every window and gives it back there, or to the nearest control around (see FocusPlace), whenever
// the window is left with the keyboard nowhere:
// - Qt clears a window's focus without asking for the next control when what holds the focused
//   control is disabled or deleted with it, or when a guide or card leaves on its own; the keeper then
//   hands the keyboard to the nearest control of the same row or pane on the next turn of the event
//   loop. (A control hidden with the keyboard, or disabled on its own, is moved on by Qt itself, in
//   reading order: see ReadingOrder::moveFocus.)
// - An alert over a window keeps the window's place from the moment it opens, and its end gives the
//   keyboard back there (ModalAlert).
// - A window whose keyboard went nowhere while another window was active gets it back when it is
//   active again, instead of on its first control.
// Nothing is given back over where the user has moved on: while a menu is open the menu keeps the
// keyboard (a window left without a place for it is seen to once the menu closes), and a control
// that still can hold it keeps it. Popups (menus) are not windows of their
// own here; what is pressed in one counts for the window it opened over.
class FocusKeeper : public QObject {
    Q_OBJECT

public:
    // Once, for every window of the application; later calls do nothing. Needs the application.
    static void install();

    // An alert is about to take `window`'s keyboard: where it is now is where it goes back to.
    static void keepPlaceOf(QWidget& window);
    // The alert over `window` has ended: its keyboard goes back to the place kept, now when the window
    // is active, else when it is active again.
    static void giveBack(QWidget& window);

    // How often the user has acted in `window` or in a menu over it, as a count kept while the
    // application lives: a change tells that the user has acted there. A key counts unless it is
    // pressed alone and changes nothing (a modifier, a lock key, a screen reader's own key; with
    // another modifier held it counts, as Shift+Insert does); text committed by an input method counts,
    // its preedit does not; a mouse button counts when something under the pointer takes the press, a
    // menu always.
    static std::uint64_t actionsIn(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusKeeper();

    struct Kept {
        QPointer<QWidget> window;
        FocusPlace place;
        std::uint64_t actions = 0;
    };

    static FocusKeeper* instance();

    void follow(QWidget* now);
    void settleSoon();
    void settle();
    void restore(QWidget& window);
    void countAction(QObject* watched);
    void countPress(QObject* watched, const QMouseEvent& press);
    Kept& keep(QWidget& window);
    Kept* keptFor(const QWidget& window);

    // The last press counted, until Qt has handed it on to the window itself, which tells that no
    // control under the pointer took it.
    struct Press {
        QPointer<QWidget> window;
        quint64 timestamp = 0;
        std::uint64_t actions = 0;
    };

    std::vector<Kept> m_kept;
    Press m_press;
    bool m_settling = false;
};

} // namespace vz
