#pragma once

#include "app/model/RepeatingTimer.h"

#include <functional>
#include <memory>

namespace vz::test {

// How many of the timers a factory made are running, and a way to tick the newest of them.
struct TimerCount {
    int running = 0;
    std::function<void()> tickNewest;
};

// A timer driven by the test that keeps `TimerCount::running` current, also when the model
// drops it without stopping it first.
class CountingTimer final : public RepeatingTimer {
public:
    explicit CountingTimer(std::shared_ptr<TimerCount> count) : m_count(std::move(count)) {}
    ~CountingTimer() override { stop(); }

    void start(double, std::function<void()> onTick) override {
        if (!m_active) {
            ++m_count->running;
        }
        m_active = true;
        m_onTick = std::move(onTick);
    }
    void stop() override {
        if (m_active) {
            --m_count->running;
        }
        m_active = false;
        m_onTick = nullptr;
    }
    bool isActive() const override { return m_active; }

    void tick() {
        if (m_active && m_onTick) {
            // A copy: the tick may stop or drop this timer.
            const auto onTick = m_onTick;
            onTick();
        }
    }

    // A factory whose timers report to `count`; ticking goes to the newest one while it lives.
    static RepeatingTimerFactory factory(const std::shared_ptr<TimerCount>& count) {
        return [count] {
            auto timer = std::make_unique<CountingTimer>(count);
            auto alive = timer->m_alive;
            CountingTimer* raw = timer.get();
            count->tickNewest = [raw, weak = std::weak_ptr<bool>(alive)] {
                if (weak.lock()) {
                    raw->tick();
                }
            };
            return timer;
        };
    }

private:
    std::shared_ptr<TimerCount> m_count;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_active = false;
    std::function<void()> m_onTick;
};

} // namespace vz::test
