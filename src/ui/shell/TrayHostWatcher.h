#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

class QDBusServiceWatcher;

namespace vz {

// Follows whether the desktop has a tray host: the StatusNotifier watcher on the session bus with a
// host registered, or an X11 system tray. A bus host may start after us (autostart at login) or
// restart: each arrival is announced (an X11 tray is looked for when asked). Reads the bus without blocking,
// and never asks the toolkit, which looks for a tray only once per process and would keep a "no" from before
// the host came. Main thread only.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kPath = "/StatusNotifierWatcher";

    explicit TrayHostWatcher(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // As last read from the bus, or an X11 tray there now.
    bool isHostPresent() const;

signals:
    // A host is there now, first or again (a new watcher counts as a new host).
    void hostAppeared();
    void hostVanished();

private slots:
    void ask();

private:
    static constexpr int kFirstAnswerMs = 1000;
    static QDBusMessage hostRegisteredQuestion();
    void setPresent(bool present);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    bool m_present = false;
    quint64 m_generation = 0;
};

} // namespace vz
