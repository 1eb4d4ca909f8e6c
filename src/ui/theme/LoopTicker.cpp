#include "ui/theme/LoopTicker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

namespace vz {

namespace {

// One timer per interval for all the running tickers of that interval (main thread only).
//
// The application owns the timers: an idle one is only stopped, and they all go with the
// application, which also takes their registrations with its event dispatcher along. A ticker
// that starts under a later application gets a fresh timer of that application.
class SharedTimer {
public:
    static void join(LoopTicker* ticker, int interval) {
        Entry& entry = entries()[interval];
        if (!entry.timer) {
            entry.timer = new QTimer(QCoreApplication::instance());
            entry.timer->setInterval(interval);
            QObject::connect(entry.timer, &QTimer::timeout, entry.timer, [interval] { fire(interval); });
        }
        entry.tickers.push_back(ticker);
        if (!entry.timer->isActive()) {
            entry.timer->start();
        }
    }

    static void leave(LoopTicker* ticker, int interval) {
        auto found = entries().find(interval);
        if (found == entries().end()) {
            return;
        }
        auto& tickers = found->second.tickers;
        tickers.erase(std::remove(tickers.begin(), tickers.end(), ticker), tickers.end());
        if (tickers.empty() && found->second.timer) {
            found->second.timer->stop();
        }
    }

private:
    struct Entry {
        QPointer<QTimer> timer;
        std::vector<LoopTicker*> tickers;
    };

    static std::map<int, Entry>& entries() {
        static std::map<int, Entry> shared;
        return shared;
    }

    static void fire(int interval) {
        // A tick may stop its own or another ticker: work on a copy, skip those that left.
        const std::vector<LoopTicker*> tickers = entries()[interval].tickers;
        for (LoopTicker* ticker : tickers) {
            const auto& current = entries()[interval].tickers;
            if (std::find(current.begin(), current.end(), ticker) != current.end()) {
                ticker->tick();
            }
        }
    }
};

} // namespace

LoopTicker::LoopTicker(QWidget* widget) : QObject(widget), m_widget(widget) {
    m_widget->installEventFilter(this);
    refresh();
}

LoopTicker::~LoopTicker() {
    setRunning(false);
}

void LoopTicker::setOnTick(std::function<void()> onTick) {
    m_onTick = std::move(onTick);
}

void LoopTicker::setEnabled(bool enabled) {
    m_enabled = enabled;
    refresh();
}

void LoopTicker::setInterval(int milliseconds) {
    if (milliseconds == m_interval) {
        return;
    }
    const bool running = m_running;
    setRunning(false);
    m_interval = milliseconds;
    setRunning(running);
}

void LoopTicker::tick() {
    if (m_onTick) {
        m_onTick();
    } else {
        m_widget->update();
    }
}

void LoopTicker::setRunning(bool running) {
    if (running == m_running) {
        return;
    }
    m_running = running;
    if (running) {
        SharedTimer::join(this, m_interval);
    } else {
        SharedTimer::leave(this, m_interval);
    }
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
    setRunning(m_enabled && m_widget->isVisible() && !window->isMinimized());
}

} // namespace vz
