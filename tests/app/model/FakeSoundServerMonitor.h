#pragma once

#include "app/model/PermissionAssisting.h"
#include "app/model/SoundServerMonitoring.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace vz::test {

// A sound server the test sets by hand; `announce()` delivers a change at once.
class FakeSoundServerMonitor final : public SoundServerMonitoring {
public:
    CapturePermissionState permissions{CapturePermissionValue::authorized,
                                       CapturePermissionValue::authorized};
    std::vector<AudioInputDevice> devices;
    bool looked = true;
    std::atomic<bool> outputCapturable{true};

    // Runs after each read, as a server's news that lands right after it would.
    std::function<void()> afterRead;

    Snapshot snapshot() const override {
        Snapshot read{permissions, devices, looked};
        if (afterRead) {
            afterRead();
        }
        return read;
    }
    bool defaultOutputCapturable(std::chrono::milliseconds) const override { return outputCapturable; }
    // Counts the looks asked for; the test then says what they found.
    void lookNow() override { ++looksAsked; }
    int looksAsked = 0;
    QMetaObject::Connection connectChanged(QObject* context, std::function<void()> handler) override {
        m_handlers.emplace_back(context, std::move(handler));
        return {};
    }

    void announce() {
        for (const auto& [context, handler] : m_handlers) {
            if (context) {
                handler();
            }
        }
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_handlers;
};

// Records what the model asked of the permission guide.
class FakePermissionAssistant final : public PermissionAssisting {
public:
    std::vector<Panel> presented;
    int dismissals = 0;

    void present(Panel panel, std::optional<QRect>) override { presented.push_back(panel); }
    void dismiss() override { ++dismissals; }
};

} // namespace vz::test
