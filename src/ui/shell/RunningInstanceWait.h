#pragma once

#include "core/text/AppLanguage.h"
#include "platform/desktop/SingleInstance.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <optional>

class QMessageBox;

namespace vz {

class SingleInstanceLaunch;

// A launch whose role is not settled at once: another process holds the lock and has not
// answered. The event loop runs while it waits, so once the holder has left it unanswered too
// long the launch says so in an alert of its own (already running but not responding: Keep
// Waiting, or Quit; Escape or closing it quits), and still hands over, or becomes the instance,
// the moment the holder answers or ends; the alert then closes by itself. After Keep Waiting the
// alert comes back when the holder stays silent as long again, so the launch is never left
// waiting unseen. Each of these events is logged once.
class RunningInstanceWait {
public:
    // The launch's role; nothing when its user chose to quit it.
    static std::optional<SingleInstance::Claim> claim(SingleInstanceLaunch& launch);

private:
    explicit RunningInstanceWait(SingleInstanceLaunch& launch);
    std::optional<SingleInstance::Claim> run();
    void tell();
    QMessageBox* makeAlert();
    void logOutcome(const SingleInstance::Claim& claim) const;

    SingleInstanceLaunch& m_launch;
    const AppLanguage m_language;
    QEventLoop m_loop;
    QTimer m_again;
    QPointer<QMessageBox> m_alert;
    bool m_settled = false;
    bool m_quit = false;
};

} // namespace vz
