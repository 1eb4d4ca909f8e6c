#include "ui/theme/LoopTicker.h"

#include <QEvent>

namespace vz {

LoopTicker::LoopTicker(QWidget* widget) : QObject(widget), m_widget(widget) {
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, m_widget, qOverload<>(&QWidget::update));
    m_widget->installEventFilter(this);
    refresh();
}

void LoopTicker::setEnabled(bool enabled) {
    m_enabled = enabled;
    refresh();
}

bool LoopTicker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
        if (watched == m_widget && m_window != m_widget->window()) {
            if (m_window) {
                m_window->removeEventFilter(this);
            }
            m_window = m_widget->window();
            if (m_window != m_widget) {
                m_window->installEventFilter(this);
            }
        }
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void LoopTicker::refresh() {
    QWidget* window = m_widget->window();
    const bool shown = m_enabled && m_widget->isVisible() && !window->isMinimized();
    if (shown && !m_timer.isActive()) {
        m_timer.start();
    } else if (!shown) {
        m_timer.stop();
    }
}

} // namespace vz
