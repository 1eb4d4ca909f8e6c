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

// The window that asks for the user while an alert waits: the alert's window, or the alert itself when
// it stands over none.
QWindow* askingWindowOf(QDialog& dialog) {
    QWidget* owner = ownerOf(dialog);
    QWidget* asking = owner != nullptr && owner->isVisible() ? owner : &dialog;
    return asking->windowHandle();
}

// The alerts shown while the user was in another program, until the user comes back to this one. Qt asks
// the window manager to activate a modal window as it maps it (and takes its own request as the
// activation), so a waiting alert is shown modeless, without activation, blocking nothing: the program
// is not in use meanwhile. The user comes back through any window of ours (a click, the window
// switcher, the tray, a later launch): the alerts become modal over their windows then, before any
// press on them is handled, and the last takes the keyboard.
class WaitingAlerts : public QObject {
public:
    static WaitingAlerts& instance() {
        // One for the application's life; a later application (as in tests) gets its own.
        static QPointer<WaitingAlerts> alerts;
        if (alerts == nullptr) {
            alerts = new WaitingAlerts;
        }
        return *alerts;
    }

    void show(QDialog& dialog) {
        Waiting waiting{&dialog, nullptr, dialog.windowModality(), {}, {}};
        dialog.setAttribute(Qt::WA_ShowWithoutActivating);
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        waiting.asking = askingWindowOf(dialog);
        if (waiting.asking != nullptr) {
            X11WindowState::setDemandsAttention(*waiting.asking, true);
        }
        // Answered, closed or deleted before the user came back: its window asks no more for it.
        waiting.finished = connect(&dialog, &QDialog::finished, this, [this, &dialog] { forget(&dialog); });
        waiting.destroyed = connect(&dialog, &QObject::destroyed, this, [this] { forget(nullptr); });
        m_waiting.push_back(waiting);
    }

private:
    struct Waiting {
        QPointer<QDialog> dialog;
        QPointer<QWindow> asking;
        Qt::WindowModality modality = Qt::WindowModal;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
    };

    WaitingAlerts() : QObject(qApp) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
            if (now != nullptr) {
                userCameBack();
            }
        });
    }

    void userCameBack() {
        std::vector<Waiting> waiting = std::exchange(m_waiting, {});
        QDialog* last = nullptr;
        for (const Waiting& alert : waiting) {
            release(alert);
            if (alert.dialog == nullptr || !alert.dialog->isVisible()) {
                continue;
            }
            alert.dialog->hide();
            alert.dialog->setAttribute(Qt::WA_ShowWithoutActivating, false);
            alert.dialog->setWindowModality(alert.modality);
            alert.dialog->show();
            last = alert.dialog;
        }
        if (last != nullptr) {
            last->raise();
            last->activateWindow();
        }
    }

    // `dialog`, and any alert deleted meanwhile.
    void forget(const QDialog* dialog) {
        std::vector<Waiting> gone;
        std::erase_if(m_waiting, [&](const Waiting& alert) {
            const bool forgotten = alert.dialog == nullptr || alert.dialog == dialog;
            if (forgotten) {
                gone.push_back(alert);
            }
            return forgotten;
        });
        for (const Waiting& alert : gone) {
            release(alert);
        }
    }

    // An alert no longer waiting: its window asks no more for it.
    void release(const Waiting& alert) {
        disconnect(alert.finished);
        disconnect(alert.destroyed);
        unmark(alert.asking);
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

void showAbove(QDialog* dialog) {
    if (X11WindowState::anotherProgramIsActive()) {
        // The user is in another program, whose keyboard stays its own: the alert comes above its
        // window and waits there for the user, its window asking for them.
        WaitingAlerts::instance().show(*dialog);
        return;
    }
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void ModalAlert::open(QDialog* dialog) {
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
            new ExposeWait(*handle, [guarded] {
                if (guarded && !guarded->isVisible()) {
                    showAbove(guarded);
                }
            });
            return;
        }
    }
    showAbove(dialog);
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
