#include "ui/controls/ModalWindows.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>

namespace vz {

// Qt's private Gui interface, checked against Qt 6.4.2 (Debian 12). Its symbols are versioned as
// private: another Qt may change them without notice, and a window left on the modal list blocks its
// window for good. Before raising this, check in the new Qt's sources that:
// - QGuiApplicationPrivate::showModalWindow() only registers the window (modalWindowList, newest first,
//   and the blocked state of the others) and asks nothing of the platform, so no activation;
// - hiding a modal window (QWindowPrivate::setVisible(false)) still takes it off modalWindowList
//   through hideModalWindow(), also when it was registered here rather than shown modal;
// - isWindowBlocked() still walks modalWindowList newest first with the rule blocks() copies.
static_assert(QT_VERSION == QT_VERSION_CHECK(6, 4, 2),
              "ModalWindows.cpp uses Qt's private modal window list and showModalWindow(), checked on "
              "Qt 6.4.2: read the comment above, check those three points in this Qt's sources, then "
              "raise the version here.");

namespace {

const QWindowList& modalWindowList() {
    return QGuiApplicationPrivate::instance()->modalWindowList;
}

QWindow* parentOf(const QWindow& window) {
    return window.parent() != nullptr ? window.parent() : window.transientParent();
}

// Whether `modal`, on Qt's modal list, blocks `window`, as QApplicationPrivate::isWindowBlocked decides
// for the first modal window that decides it: a window is never blocked by itself or by a modal
// window of its own; an application-modal window blocks every other; a window-modal one blocks the
// windows that share an ancestor with it (its window, that window's other dialogs, their parents).
enum class Decision { blocks, unblocks, passes };

Decision decide(const QWindow& modal, QWindow& window) {
    if (&window == &modal || modal.isAncestorOf(&window, QWindow::IncludeTransients)) {
        return Decision::unblocks;
    }
    if (modal.modality() != Qt::WindowModal) {
        // A modal window shown with no modality of its own (a native dialog) counts as the application's.
        return Decision::blocks;
    }
    for (const QWindow* w = &window; w != nullptr; w = parentOf(*w)) {
        for (const QWindow* m = &modal; m != nullptr; m = parentOf(*m)) {
            if (m == w) {
                return Decision::blocks;
            }
        }
    }
    return Decision::passes;
}

} // namespace

void ModalWindows::makeModalOnScreen(QWindow& window) {
    // QWindow::setModality() on a window on screen only takes effect once it is shown again, and a modal
    // window shown by Qt asks the window manager for the keyboard. Registering it is what showing it
    // modal does, without the request.
    if (window.isVisible() && window.isModal() && !modalWindowList().contains(&window)) {
        QGuiApplicationPrivate::showModalWindow(&window);
    }
}

QWindow* ModalWindows::blockerOf(QWindow& window) {
    // Qt's own answer first: it also knows of popups, which no modal window blocks.
    if (!QGuiApplicationPrivate::instance()->isWindowBlocked(&window)) {
        return nullptr;
    }
    for (QWindow* modal : modalWindowList()) {
        switch (decide(*modal, window)) {
        case Decision::blocks:
            return modal;
        case Decision::unblocks:
            return nullptr;
        case Decision::passes:
            break;
        }
    }
    return nullptr;
}

QWindow& ModalWindows::keyboardHolderFor(QWindow& window) {
    QWindow* holder = &window;
    // Each step goes to a newer modal window than the last, so the list's length bounds the walk.
    for (qsizetype steps = modalWindowList().size(); steps > 0; --steps) {
        QWindow* blocker = blockerOf(*holder);
        if (blocker == nullptr) {
            break;
        }
        holder = blocker;
    }
    return *holder;
}

std::vector<QWindow*> ModalWindows::blockersOf(QWindow& window) {
    std::vector<QWindow*> blockers;
    if (!QGuiApplicationPrivate::instance()->isWindowBlocked(&window)) {
        return blockers;
    }
    // Newest first, as Qt walks the list, up to a modal window that sets `window` free: one older than
    // that (as an alert of its own is) does not count.
    for (QWindow* modal : modalWindowList()) {
        const Decision decision = decide(*modal, window);
        if (decision == Decision::unblocks) {
            break;
        }
        if (decision == Decision::blocks) {
            blockers.insert(blockers.begin(), modal);
        }
    }
    return blockers;
}

} // namespace vz
