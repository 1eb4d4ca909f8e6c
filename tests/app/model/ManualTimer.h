#pragma once

#include "app/model/RepeatingTimer.h"

#include <functional>

namespace vz::test {

// A timer driven by the test: it records its interval and ticks only when told.
class ManualTimer final : public RepeatingTimer {
public:
    void start(double intervalSeconds, std::function<void()> onTick) override {
        m_interval = intervalSeconds;
        m_onTick = std::move(onTick);
        m_active = true;
    }
    void stop() override {
        m_active = false;
        m_onTick = nullptr;
    }
    bool isActive() const override { return m_active; }

    void tick() {
        if (m_active && m_onTick) {
            m_onTick();
        }
    }
    double interval() const { return m_interval; }

private:
    bool m_active = false;
    double m_interval = 0;
    std::function<void()> m_onTick;
};

} // namespace vz::test
