#pragma once

#include "app/model/SoundServerMonitoring.h"
#include "platform/pulse/SoundServerMonitor.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace vz {

// The sound-server follower for the application: wraps the platform monitor and brings its news
// to the main thread as `changed()`. Reads never wait on the server.
class PulseSoundServerMonitoring : public QObject, public SoundServerMonitoring {
    Q_OBJECT

public:
    // `options` bound the monitor's requests and its pauses between tries; its change handler is this
    // object's own.
    explicit PulseSoundServerMonitoring(SoundServerMonitor::Options options = {}, QObject* parent = nullptr);
    ~PulseSoundServerMonitoring() override;

    Snapshot snapshot() const override;
    bool defaultOutputCapturable(std::chrono::milliseconds limit) const override;
    void lookNow() override;
    QMetaObject::Connection connectChanged(QObject* context, std::function<void()> handler) override;
    // Waits at most `limit` for the first look at the server (start-up and tests).
    bool waitForFirstLook(std::chrono::milliseconds limit) const;

signals:
    // The permissions or the microphones may have changed; delivered on this object's thread.
    void changed();

private:
    std::unique_ptr<SoundServerMonitor> m_monitor;
};

} // namespace vz
