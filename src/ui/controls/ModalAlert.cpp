#include "ui/controls/ModalAlert.h"

#include "ui/controls/FocusKeeper.h"
#include "ui/controls/ModalWindows.h"

#include "platform/desktop/X11WindowState.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vz {

namespace {

// Runs its work once, when the watched window is first exposed (or when it goes away unshown).
class ExposeWait : public QObject {
public:
    ExposeWait(QWindow& window, std::function<void()> work) : QObject(&window), m_work(std::move(work)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && m_work) {
            // After the window manager has stacked the window that was just mapped.
            QTimer::singleShot(0, parent(), std::exchange(m_work, nullptr));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_work;
};

QWidget* ownerOf(const QDialog& dialog) {
    return dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
}

QWindow* windowWithId(WId id) {
    const QWindowList windows = QGuiApplication::allWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [id](const QWindow* window) {
        return window->handle() != nullptr && window->winId() == id;
    });
    return found != windows.end() ? *found : nullptr;
}

// The window at the top of `window`'s family: its parent's parent and so on, transient parents too.
const QWindow* familyOf(const QWindow& window) {
    const QWindow* top = &window;
    for (const QWindow* up = top; up != nullptr; up = up->parent() ? up->parent() : up->transientParent()) {
        top = up;
    }
    return top;
}

// Keeps the keyboard on the alerts, by one rule: when one of our windows gets the keyboard, or is about
// to, while modal alerts block it, the newest alert that blocks it gets it (the first of those on Qt's
// modal list), and only that one; a window no alert blocks keeps it. Several alerts over one window:
// the newest has the keyboard, and answering it hands the keyboard to the next, then, after the last,
// back to the window where the user was (alertEnded).
//
// An alert shown while the user was in another program waits for them: as modal as any other from the
// moment it is shown, blocking its window (a click or a wheel turn there does nothing), but mapped
// without asking for the keyboard, so the other program keeps it; its window, or the alert itself when
// it stands over no window on screen, asks for the user in the taskbar. It waits until the user comes
// back to its window (through the window, the alert, the taskbar, the tray, a later launch): then its
// mark goes and, by the rule, it gets the keyboard. The user coming back to another window of ours
// leaves it waiting there.
//
// Qt and the window manager may report a window as getting the keyboard more than once for one change
// (Qt's X11 layer, for one, hands a blocked window's focus to the window the two have in common, and
// goes on naming the blocked window for a moment), so the keeper asks for an alert's activation at most
// once for each thing that happens: an alert opening or ending, the user coming back from another
// program, a key or button the user presses in one of our windows.
class AlertKeyboard : public QObject, public QAbstractNativeEventFilter {
public:
    static AlertKeyboard& instance() {
        // One for the application's life; a later application (as in tests) gets its own.
        static QPointer<AlertKeyboard> keeper;
        if (keeper == nullptr) {
            keeper = new AlertKeyboard;
        }
        return *keeper;
    }

    ~AlertKeyboard() override {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
    }

    void showWaiting(QDialog& dialog) {
        QWidget* owner = ownerOf(dialog);
        const bool asksItself = owner == nullptr || !owner->isVisible();
        // Shown modeless, or Qt would ask the window manager to activate it, and without activation.
        dialog.setAttribute(Qt::WA_ShowWithoutActivating);
        dialog.setWindowModality(Qt::NonModal);
        // What the window manager must know of the alert is written before the map, as it reads it then.
        dialog.winId();
        QWindow& own = *dialog.windowHandle();
        X11WindowState::setModal(own, true);
        if (asksItself) {
            X11WindowState::setDemandsAttention(own, true);
        }
        dialog.show();
        // Modal over its window, as QDialog::open() makes it, from the moment it is on screen.
        dialog.setWindowModality(Qt::WindowModal);
        ModalWindows::makeModalOnScreen(own);

        Waiting waiting{&dialog, &dialog, asksItself ? &own : owner->windowHandle(), asksItself, {}, {}};
        if (!asksItself) {
            X11WindowState::setDemandsAttention(*waiting.asking, true);
        }
        // Answered, closed or deleted before the user came back: its window asks no more for it.
        waiting.finished =
            connect(&dialog, &QDialog::finished, this, [this, &dialog] { forget(&dialog, false); });
        waiting.destroyed =
            connect(&dialog, &QObject::destroyed, this, [this](QObject* gone) { forget(gone, true); });
        m_waiting.push_back(waiting);
    }

    // Something happened that may move the keyboard once more: an alert opened or ended, or the program
    // brings a window forward for the user.
    void somethingHappened() { m_mayAsk = true; }

    // `window` is to get the keyboard: the alert that blocks it gets it instead, above the rest. False
    // when no alert blocks it.
    bool giveKeyboardFor(QWindow& window) {
        QWindow& holder = ModalWindows::keyboardHolderFor(window);
        if (&holder == &window) {
            return false;
        }
        // The oldest first, so that the newest ends on top.
        for (QWindow* blocker : ModalWindows::blockersOf(window)) {
            blocker->raise();
        }
        holder.raise();
        ask(holder);
        return true;
    }

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (X11WindowState::isKeyOrButtonPress(eventType, message)) {
            // The user acts in one of our windows, a blocked one too (Qt drops those presses).
            m_mayAsk = true;
        } else if (const auto arrival = X11WindowState::keyboardArrivalFor(eventType, message);
                   arrival.window != 0) {
            // Qt's X11 layer hands the keyboard that arrives at a window an alert blocks on to the
            // modal window it takes for the blocker, which for a window-modal alert is the window the
            // two have in common: the blocked window itself, which it then names active while the window
            // manager gives the keyboard to the alert, or, from an older alert under a newer one, their
            // window, which the window manager then activates. And it takes any request to activate one
            // of its windows, its own included, for the window getting the keyboard. For a blocked window
            // the alert that blocks it gets the keyboard instead, and Qt never hears of the blocked one.
            QWindow* window = windowWithId(arrival.window);
            if (window != nullptr && ModalWindows::blockerOf(*window) != nullptr) {
                if (arrival.focusIn) {
                    // The server has moved the keyboard there: a step of its own.
                    m_mayAsk = true;
                }
                QTimer::singleShot(0, this, [this, blocked = QPointer<QWindow>(window)] {
                    if (blocked != nullptr) {
                        giveKeyboardFor(*blocked);
                    }
                });
                return true;
            }
        }
        return false;
    }

private:
    struct Waiting {
        QPointer<QDialog> dialog;
        // The alert as it was, to find it by while it is being deleted (its QPointer is cleared later).
        const QObject* key = nullptr;
        QPointer<QWindow> asking;
        bool asksItself = false;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
    };

    AlertKeyboard() : QObject(qApp) {
        qApp->installNativeEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
            if (now == nullptr) {
                // The user left for another program: coming back is a new step.
                m_mayAsk = true;
                return;
            }
            userIsAt(*now);
            giveKeyboardFor(*now);
        });
    }

    // Asks for `holder`'s activation, unless it has been asked for once already since anything happened.
    void ask(QWindow& holder) {
        // The server's word, not Qt's: Qt may still name a window the keyboard has left.
        if (!m_mayAsk || X11WindowState::hasKeyboard(holder)) {
            return;
        }
        m_mayAsk = false;
        holder.requestActivate();
    }

    // The user is at `now`: the alerts waiting over its family (or blocking it, as an alert over no
    // window does) wait no more. Alerts over other windows go on waiting.
    void userIsAt(QWindow& now) {
        if (m_waiting.empty()) {
            return;
        }
        const std::vector<QWindow*> blockers = ModalWindows::blockersOf(now);
        std::vector<Waiting> back;
        std::erase_if(m_waiting, [&](const Waiting& alert) {
            QWindow* own = alert.dialog != nullptr ? alert.dialog->windowHandle() : nullptr;
            const bool here =
                own != nullptr && (familyOf(*own) == familyOf(now) ||
                                   std::find(blockers.begin(), blockers.end(), own) != blockers.end());
            if (here) {
                back.push_back(alert);
            }
            return here;
        });
        // Taken off the list first: a window asks no more for the user once no alert waits over it.
        for (const Waiting& alert : back) {
            release(alert, false);
        }
    }

    void forget(const QObject* key, bool deleted) {
        std::vector<Waiting> gone;
        std::erase_if(m_waiting, [&](const Waiting& alert) {
            const bool forgotten = alert.key == key;
            if (forgotten) {
                gone.push_back(alert);
            }
            return forgotten;
        });
        for (const Waiting& alert : gone) {
            release(alert, deleted);
        }
    }

    // An alert no longer waiting: shown as any other from now on, and its window asks no more for it. The
    // window of an alert being deleted goes with it, mark and all.
    void release(const Waiting& alert, bool deleted) {
        disconnect(alert.finished);
        disconnect(alert.destroyed);
        if (!deleted && alert.dialog != nullptr) {
            alert.dialog->setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
        if (!(deleted && alert.asksItself)) {
            unmark(alert.asking);
        }
    }

    // Unless another alert still waits over the same window.
    void unmark(const QPointer<QWindow>& asking) {
        if (asking == nullptr || std::any_of(m_waiting.begin(), m_waiting.end(),
                                             [&](const Waiting& alert) { return alert.asking == asking; })) {
            return;
        }
        X11WindowState::setDemandsAttention(*asking, false);
    }

    std::vector<Waiting> m_waiting;
    // Whether the keeper may ask for an activation: once after each thing that happens.
    bool m_mayAsk = true;
};

// An alert over `owner` has ended: the keyboard goes to the next alert that blocks it, the newest, or,
// after the last, back to the window where the user was; never to the window while an alert blocks it.
void alertEnded(QWidget& owner) {
    AlertKeyboard& keyboard = AlertKeyboard::instance();
    keyboard.somethingHappened();
    QWindow* handle = owner.windowHandle();
    if (handle != nullptr && ModalWindows::blockerOf(*handle) != nullptr) {
        // While the user is in another program the next alert waits there with the rest.
        if (!X11WindowState::anotherProgramIsActive()) {
            keyboard.giveKeyboardFor(*handle);
        }
        return;
    }
    FocusKeeper::giveBack(owner);
}

void showAbove(QDialog* dialog, ModalAlert::Arrival arrival) {
    // Made with the first alert, which it keeps the keyboard for whichever way the alert opens.
    AlertKeyboard& keyboard = AlertKeyboard::instance();
    keyboard.somethingHappened();
    if (arrival == ModalAlert::Arrival::onItsOwn && X11WindowState::anotherProgramIsActive()) {
        // The user is in another program, whose keyboard stays its own: the alert comes above its
        // window and waits there for the user.
        keyboard.showWaiting(*dialog);
        return;
    }
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void ModalAlert::open(QDialog* dialog, Arrival arrival) {
    if (dialog == nullptr) {
        return;
    }
    QWidget* owner = ownerOf(*dialog);
    if (dialog->windowModality() == Qt::NonModal) {
        dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    }
    if (owner != nullptr) {
        // The keeper gives the keyboard back where the alert found it, by the same path as any other
        // return, so that nothing else acts on the alert's end.
        FocusKeeper::keepPlaceOf(*owner);
        QObject::connect(dialog, &QDialog::finished, owner, [owner] { alertEnded(*owner); });
    }
    // A window on its way to the screen: the alert follows it there, never before it.
    QWindow* handle = owner ? owner->windowHandle() : nullptr;
    if (owner != nullptr && owner->isVisible() && (handle == nullptr || !handle->isExposed())) {
        owner->winId();
        handle = owner->windowHandle();
        if (handle != nullptr) {
            const QPointer<QDialog> guarded(dialog);
            new ExposeWait(*handle, [guarded, arrival] {
                if (guarded && !guarded->isVisible()) {
                    showAbove(guarded, arrival);
                }
            });
            return;
        }
    }
    showAbove(dialog, arrival);
}

bool ModalAlert::raiseModalDialogsOf(const QWidget* window) {
    QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
    if (handle == nullptr) {
        return false;
    }
    AlertKeyboard& keyboard = AlertKeyboard::instance();
    // The program brings the window forward for the user: a step of its own.
    keyboard.somethingHappened();
    return keyboard.giveKeyboardFor(*handle);
}

} // namespace vz
