#include "ui/controls/FocusKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace vz {

namespace {

bool canHold(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
}

} // namespace

void FocusKeeper::install() {
    // One for the application's life; a later application (as in tests) gets its own.
    static QPointer<FocusKeeper> keeper;
    if (keeper == nullptr && qApp != nullptr) {
        keeper = new FocusKeeper;
    }
}

FocusKeeper::FocusKeeper() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now != nullptr) {
            follow(now);
        } else if (old != nullptr && !m_settling) {
            // `old` may be on its way out (deleted with its holder): it is not looked at. What became
            // of its window's keyboard is seen once the change is over.
            m_settling = true;
            QTimer::singleShot(0, this, &FocusKeeper::settle);
        }
    });
}

FocusKeeper::Kept* FocusKeeper::keptFor(const QWidget& window) {
    std::erase_if(m_kept, [](const Kept& kept) { return kept.window == nullptr; });
    const auto found =
        std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& kept) { return kept.window == &window; });
    return found == m_kept.end() ? nullptr : &*found;
}

void FocusKeeper::follow(QWidget* now) {
    QWidget* window = now->window();
    if (window->windowType() == Qt::Popup) {
        return;
    }
    if (Kept* kept = keptFor(*window)) {
        kept->place = FocusPlace(*window);
        return;
    }
    window->installEventFilter(this);
    m_kept.push_back({window, FocusPlace(*window)});
}

void FocusKeeper::settle() {
    m_settling = false;
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && !canHold(active->focusWidget())) {
        restore(*active);
    }
}

void FocusKeeper::restore(QWidget& window) {
    if (const Kept* kept = keptFor(window)) {
        // A copy: giving the keyboard back changes what is kept.
        const FocusPlace place = kept->place;
        place.restore();
    }
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    // Sent before Qt gives the activated window's keyboard to its focus widget, or to its first control
    // when it has none.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && !canHold(window->focusWidget())) {
            restore(*window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
