#include "ui/controls/ModalAlert.h"

#include "ui/controls/FocusKeeper.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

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

void showAbove(QDialog* dialog) {
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void ModalAlert::open(QDialog* dialog) {
    if (dialog == nullptr) {
        return;
    }
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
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
