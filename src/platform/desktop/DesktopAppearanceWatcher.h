#pragma once

#include "core/theme/AppAppearanceScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

namespace vz {

// Follows the desktop's light/dark preference and its reduce-motion setting through the XDG
// desktop portal's Settings interface, live. The portal answers asynchronously, so the values
// start at light / full motion and `changed` fires when an answer or a change arrives; the UI
// thread never waits on the bus. VZ_APPEARANCE=light|dark and VZ_REDUCE_MOTION=1|0 (read once, at
// construction) win over the portal.
class DesktopAppearanceWatcher : public QObject {
    Q_OBJECT

public:
    explicit DesktopAppearanceWatcher(QObject* parent = nullptr);
    // Watches the portal on `bus` (tests pass a private bus).
    explicit DesktopAppearanceWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    AppAppearanceScheme scheme() const;
    bool reduceMotion() const;
    bool isReady() const { return m_pendingReads == 0; }

signals:
    // The scheme or the reduce-motion flag changed.
    void changed();
    // Every first read of the portal has been answered (or failed); fires once.
    void ready();

private slots:
    // SettingChanged(namespace, key, value); taken as a message so the variant arrives as sent.
    void onSettingChanged(const QDBusMessage& message);

private:
    // `method` is "ReadOne", falling back to "Read" on portals that lack it.
    void read(const QString& method, const QString& settingNamespace, const QString& key);
    void finishRead();
    void apply(const QString& settingNamespace, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    int m_pendingReads = 0;
    std::optional<AppAppearanceScheme> m_schemeOverride;
    std::optional<bool> m_reduceMotionOverride;
    std::optional<std::uint32_t> m_colorScheme;
    std::optional<std::uint32_t> m_reducedMotion;
    std::optional<bool> m_gnomeAnimations;
    std::optional<double> m_kdeAnimationFactor;
};

} // namespace vz
