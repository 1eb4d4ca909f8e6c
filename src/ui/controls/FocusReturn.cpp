#include "ui/controls/FocusReturn.h"

#include "ui/controls/FocusKeeper.h"

#include <QApplication>
#include <QEvent>

#include <vector>

namespace vz {

namespace {

// The returns still waiting, in the order they began.
std::vector<QPointer<FocusReturn>>& waiting() {
    static std::vector<QPointer<FocusReturn>> returns;
    std::erase_if(returns, [](const QPointer<FocusReturn>& pending) { return pending.isNull(); });
    return returns;
}

} // namespace

FocusReturn::FocusReturn(QWidget& control, QWidget& landing, Qt::FocusReason reason)
    : QObject(&control), m_control(control), m_landing(&landing), m_reason(reason),
      m_actions(FocusKeeper::actionsIn(*control.window())) {
    control.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The user moved on from where the keyboard was put: it stays where they took it.
        if (old != nullptr && old == m_landing && now != nullptr && now->window() == old->window()) {
            finish();
        }
    });
}

void FocusReturn::handOver(QWidget& from, QWidget& to, Qt::FocusReason reason) {
    std::vector<QPointer<FocusReturn>>& returns = waiting();
    bool waitedOn = false;
    for (const QPointer<FocusReturn>& pending : returns) {
        if (!pending->m_finished && pending->m_landing == &from) {
            pending->m_landing = &to;
            waitedOn = true;
        }
    }
    // The keyboard only waited on `from` for another control; that one takes it back.
    if (waitedOn || from.isEnabled()) {
        return;
    }
    returns.push_back(new FocusReturn(from, to, reason));
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_control && event->type() == QEvent::EnabledChange && m_control.isEnabled()) {
        giveBack();
    }
    return QObject::eventFilter(watched, event);
}

void FocusReturn::giveBack() {
    // Where the window's keyboard is, also while an alert over the window has it for now. When the
    // control it was put on has gone, it went with it, and the window's keyboard is nowhere.
    QWidget* window = m_control.window();
    const QWidget* now = window->focusWidget();
    const bool userActed =
        QApplication::activePopupWidget() != nullptr || FocusKeeper::actionsIn(*window) != m_actions;
    if (!m_finished && m_control.isVisible() && now == m_landing && !userActed) {
        m_control.setFocus(m_reason);
    }
    finish();
}

void FocusReturn::finish() {
    if (!m_finished) {
        m_finished = true;
        m_control.removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
        deleteLater();
    }
}

} // namespace vz
