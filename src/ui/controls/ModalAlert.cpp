#include "ui/controls/ModalAlert.h"

#include "ui/controls/FocusKeeper.h"

#include "platform/desktop/X11WindowState.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>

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

// Makes an alert that is on screen modal over its window, as QDialog::open() makes one before showing
// it. Qt registers a modal window with the application only as it shows it, and then asks the window
// manager to activate it; registered here, the alert blocks its window without having asked for the
// keyboard.
void makeWindowModalOnScreen(QDialog& dialog) {
    dialog.setWindowModality(Qt::WindowModal);
    if (QWindow* window = dialog.windowHandle(); window != nullptr && window->isVisible()) {
        QGuiApplicationPrivate::showModalWindow(window);
    }
}

// Keeps the keyboard on the alerts. An alert shown while the user was in another program waits for them:
// it is as modal as any other from the moment it is shown, blocking its window (a click or a wheel turn
// there does nothing), but it was mapped without asking for the keyboard, so the other program keeps it;
// its window, or the alert itself when it stands over no window on screen, asks for the user in the
// taskbar. The user comes back through any window of ours (the alert itself, its window, Settings, the
// tray, a later launch): the marks go, and the last alert takes the keyboard unless it has it already.
// And whenever Qt takes a window under a modal alert for the active one (as it does when that window is
// clicked, the window manager having given the keyboard to the alert), the alert takes the keyboard back.
class AlertKeyboard : public QObject {
public:
    static AlertKeyboard& instance() {
        // One for the application's life; a later application (as in tests) gets its own.
        static QPointer<AlertKeyboard> keeper;
        if (keeper == nullptr) {
            keeper = new AlertKeyboard;
        }
        return *keeper;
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
        makeWindowModalOnScreen(dialog);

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
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
            if (now == nullptr) {
                return;
            }
            if (!m_waiting.empty()) {
                userCameBack(*now);
            } else if (QWidget* active = QApplication::activeWindow();
                       active && active->windowHandle() == now) {
                // Qt does not hand the keyboard of a window under a window-modal alert on to the alert.
                ModalAlert::raiseModalDialogsOf(active);
            }
        });
    }

    void userCameBack(const QWindow& focus) {
        std::vector<Waiting> waiting = std::exchange(m_waiting, {});
        QDialog* last = nullptr;
        for (const Waiting& alert : waiting) {
            release(alert, false);
            if (alert.dialog != nullptr && alert.dialog->isVisible()) {
                alert.dialog->raise();
                last = alert.dialog;
            }
        }
        // Never hidden and shown again: a window that already has the keyboard would lose it to the
        // window manager's choice, and Qt would not see it come back.
        if (last != nullptr && last->windowHandle() != &focus) {
            last->activateWindow();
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
};

void showAbove(QDialog* dialog, ModalAlert::Arrival arrival) {
    // Made with the first alert, which it keeps the keyboard for whichever way the alert opens.
    AlertKeyboard& keyboard = AlertKeyboard::instance();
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
        QObject::connect(dialog, &QDialog::finished, owner, [owner] { FocusKeeper::giveBack(*owner); });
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
    QWidget* last = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog != nullptr && dialog != window && dialog->isVisible() && dialog->isModal() &&
            dialog->parentWidget() != nullptr && dialog->parentWidget()->window() == window) {
            dialog->raise();
            last = dialog;
        }
    }
    if (last != nullptr) {
        last->activateWindow();
    }
    return last != nullptr;
}

} // namespace vz
