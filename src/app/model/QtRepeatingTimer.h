#pragma once

#include "app/model/RepeatingTimer.h"

#include <QTimer>

namespace vz {

// The application's timers: a QTimer on the thread that made it.
class QtRepeatingTimer final : public RepeatingTimer {
public:
    void start(double intervalSeconds, std::function<void()> onTick) override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }

    static RepeatingTimerFactory factory();

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
};

} // namespace vz
