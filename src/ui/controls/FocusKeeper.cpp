#include "ui/controls/FocusKeeper.h"

#include "ui/controls/ReadingOrder.h"

#include "platform/desktop/X11WindowState.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace vz {

namespace {

// The window a widget's keyboard and clicks belong to: a menu's is the window it opened over.
QWidget* ownerWindowOf(QWidget* widget) {
    QWidget* window = widget->window();
    while (window->windowType() == Qt::Popup && window->parentWidget() != nullptr) {
        window = window->parentWidget()->window();
    }
    return window;
}

// The modifier a key sets while it is held; none for any other key.
Qt::KeyboardModifiers modifierOf(int key) {
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_AltGr:
        return Qt::GroupSwitchModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// A key pressed alone that changes nothing in the window: a modifier on its way to a shortcut, a lock
// key, or the key a screen reader takes as its own (Insert, on the keypad too, or Caps Lock, held with
// the reader's commands, which the reader passes on when pressed alone; Ctrl alone stops its speech).
// Held with another modifier it is part of a combination, which acts: Shift+Insert pastes, Ctrl+Insert
// copies. The modifier a key sets itself, and the keypad's mark, do not make it a combination.
bool changesNothing(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Insert:
        break;
    default:
        return false;
    }
    const Qt::KeyboardModifiers others = event.modifiers() & ~(modifierOf(event.key()) | Qt::KeypadModifier);
    return others == Qt::NoModifier;
}

} // namespace

void FocusKeeper::install() {
    instance();
}

FocusKeeper* FocusKeeper::instance() {
    // One for the application's life; a later application (as in tests) gets its own.
    static QPointer<FocusKeeper> keeper;
    if (keeper == nullptr && qApp != nullptr) {
        keeper = new FocusKeeper;
    }
    return keeper;
}

FocusKeeper::FocusKeeper() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now != nullptr) {
            follow(now);
        } else if (old != nullptr) {
            // `old` may be on its way out (deleted with its holder): it is not looked at. What became
            // of its window's keyboard is seen once the change is over.
            settleSoon();
        }
    });
    qApp->installEventFilter(this);
}

void FocusKeeper::keepPlaceOf(QWidget& window) {
    FocusKeeper* keeper = instance();
    // A window whose keyboard went nowhere (its control deleted in the same turn, or while another
    // window was active) keeps the place it last had: the nearest stop around it is found from there.
    if (keeper != nullptr && window.focusWidget() != nullptr) {
        keeper->keep(window).place = FocusPlace(window);
    }
}

void FocusKeeper::giveBack(QWidget& window) {
    FocusKeeper* keeper = instance();
    if (keeper == nullptr || !window.isVisible() || window.isMinimized()) {
        return;
    }
    // While the window is inactive its focus widget is what it gets once active: set now, it is
    // what the window manager's activation finds.
    keeper->restore(window);
    // An alert that ends while the user is in another program (closed for them) leaves that program its
    // keyboard: the window gets it when the user comes back.
    if (!X11WindowState::anotherProgramIsActive()) {
        window.activateWindow();
    }
}

std::uint64_t FocusKeeper::actionsIn(const QWidget& window) {
    FocusKeeper* keeper = instance();
    const Kept* kept = keeper != nullptr ? keeper->keptFor(window) : nullptr;
    return kept != nullptr ? kept->actions : 0;
}

FocusKeeper::Kept& FocusKeeper::keep(QWidget& window) {
    if (Kept* kept = keptFor(window)) {
        return *kept;
    }
    return m_kept.emplace_back(Kept{&window, FocusPlace(), 0});
}

FocusKeeper::Kept* FocusKeeper::keptFor(const QWidget& window) {
    std::erase_if(m_kept, [](const Kept& kept) { return kept.window == nullptr; });
    const auto found =
        std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& kept) { return kept.window == &window; });
    return found == m_kept.end() ? nullptr : &*found;
}

void FocusKeeper::follow(QWidget* now) {
    QWidget* window = now->window();
    // The menu bar only borrows the keyboard while it is walked, and gives it back itself.
    if (window->windowType() == Qt::Popup || qobject_cast<QMenuBar*>(now) != nullptr) {
        return;
    }
    keep(*window).place = FocusPlace(*window);
}

void FocusKeeper::settleSoon() {
    if (!m_settling) {
        m_settling = true;
        QTimer::singleShot(0, this, &FocusKeeper::settle);
    }
}

void FocusKeeper::settle() {
    m_settling = false;
    if (QWidget* active = QApplication::activeWindow()) {
        restore(*active);
    }
}

void FocusKeeper::restore(QWidget& window) {
    // A menu open over any window has the keyboard the user gave it; once it closes, Qt hands the
    // keyboard back to the window, and a window left without one is seen again then.
    if (QApplication::activePopupWidget() != nullptr || ReadingOrder::canHold(window.focusWidget())) {
        return;
    }
    if (const Kept* kept = keptFor(window)) {
        // A copy: giving the keyboard back changes what is kept.
        const FocusPlace place = kept->place;
        place.restore();
    }
}

void FocusKeeper::countAction(QObject* watched) {
    if (!watched->isWidgetType()) {
        return;
    }
    QWidget* window = ownerWindowOf(static_cast<QWidget*>(watched));
    if (window->windowType() != Qt::Popup) {
        ++keep(*window).actions;
    }
}

void FocusKeeper::countPress(QObject* watched, const QMouseEvent& press) {
    if (!watched->isWidgetType()) {
        return;
    }
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = ownerWindowOf(widget);
    const bool handedOn = m_press.window == window && m_press.timestamp == press.timestamp();
    if (!widget->isWindow() || widget->windowType() == Qt::Popup) {
        // A menu acts on every press; a control takes the press or hands it on to what holds it, which
        // is the same press.
        if (!handedOn) {
            countAction(watched);
            m_press = {window, press.timestamp(), actionsIn(*window)};
        }
        return;
    }
    // Qt hands a press that no control under the pointer took on to the window itself: nothing was
    // pressed there, so it does not count.
    if (handedOn) {
        Kept& kept = keep(*widget);
        if (kept.actions == m_press.actions) {
            --kept.actions;
        }
    }
    m_press = {};
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!changesNothing(*static_cast<QKeyEvent*>(event))) {
            countAction(watched);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        countPress(watched, *static_cast<QMouseEvent*>(event));
        break;
    case QEvent::InputMethod:
        // Text typed through an input method, a dead key or a compose sequence arrives as its commit
        // alone; what is only being composed (the preedit) has typed nothing yet.
        if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty()) {
            countAction(watched);
        }
        break;
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
        countAction(watched);
        break;
    case QEvent::Hide:
        // A menu that closes gives the keyboard back to the window it opened over, which may have been
        // left without a place for it meanwhile: seen once the menu has gone.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->windowType() == Qt::Popup &&
            static_cast<QWidget*>(watched)->isWindow()) {
            settleSoon();
        }
        break;
    case QEvent::WindowActivate:
        // Sent before Qt gives the activated window's keyboard to its focus widget, or to its first
        // control when it has none.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            restore(*static_cast<QWidget*>(watched));
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
