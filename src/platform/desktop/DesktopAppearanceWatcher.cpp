#include "platform/desktop/DesktopAppearanceWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <array>
#include <cstdlib>
#include <string_view>

namespace vz {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kReadOne = QStringLiteral("ReadOne");

struct Setting {
    const QString& settingNamespace;
    QString key;
};

// `Read` wraps the value in one more variant than `ReadOne` and the change signal do.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<std::uint32_t> unsignedValue(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return static_cast<std::uint32_t>(value.toLongLong());
    default:
        return std::nullopt;
    }
}

std::optional<bool> reduceMotionOverride() {
    const char* text = std::getenv("VZ_REDUCE_MOTION");
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view value(text);
    if (value == "1") {
        return true;
    }
    if (value == "0") {
        return false;
    }
    return std::nullopt;
}

} // namespace

DesktopAppearanceWatcher::DesktopAppearanceWatcher(QObject* parent)
    : DesktopAppearanceWatcher(QDBusConnection::sessionBus(), parent) {}

DesktopAppearanceWatcher::DesktopAppearanceWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    if (const char* text = std::getenv("VZ_APPEARANCE")) {
        m_schemeOverride = appearanceSchemeFromOverride(text);
    }
    m_reduceMotionOverride = reduceMotionOverride();
    if (!m_bus.isConnected()) {
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    const std::array<Setting, 4> settings{{
        {kAppearance, QStringLiteral("color-scheme")},
        {kAppearance, QStringLiteral("reduced-motion")},
        {kGnome, QStringLiteral("enable-animations")},
        {kKde, QStringLiteral("AnimationDurationFactor")},
    }};
    m_pendingReads = static_cast<int>(settings.size());
    for (const auto& setting : settings) {
        read(kReadOne, setting.settingNamespace, setting.key);
    }
}

AppAppearanceScheme DesktopAppearanceWatcher::scheme() const {
    return m_schemeOverride.value_or(appearanceSchemeFromPortal(m_colorScheme));
}

bool DesktopAppearanceWatcher::reduceMotion() const {
    if (m_reduceMotionOverride) {
        return *m_reduceMotionOverride;
    }
    if (m_reducedMotion) {
        return *m_reducedMotion == 1U;
    }
    if (m_gnomeAnimations) {
        return !*m_gnomeAnimations;
    }
    if (m_kdeAnimationFactor) {
        return *m_kdeAnimationFactor == 0.0;
    }
    return false;
}

void DesktopAppearanceWatcher::read(const QString& method, const QString& settingNamespace,
                                    const QString& key) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message << settingNamespace << key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, method, settingNamespace, key] {
                watcher->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *watcher;
                if (!reply.isError()) {
                    apply(settingNamespace, key, reply.value().variant());
                } else if (method == kReadOne && reply.error().type() == QDBusError::UnknownMethod) {
                    // Portals older than version 2 only know `Read`.
                    read(QStringLiteral("Read"), settingNamespace, key);
                    return;
                }
                finishRead();
            });
}

void DesktopAppearanceWatcher::finishRead() {
    if (--m_pendingReads == 0) {
        emit ready();
    }
}

void DesktopAppearanceWatcher::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 3) {
        apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
    }
}

void DesktopAppearanceWatcher::apply(const QString& settingNamespace, const QString& key,
                                     const QVariant& raw) {
    const QVariant value = unwrapped(raw);
    const AppAppearanceScheme schemeBefore = scheme();
    const bool reduceBefore = reduceMotion();
    if (settingNamespace == kAppearance && key == QLatin1String("color-scheme")) {
        m_colorScheme = unsignedValue(value);
    } else if (settingNamespace == kAppearance && key == QLatin1String("reduced-motion")) {
        m_reducedMotion = unsignedValue(value);
    } else if (settingNamespace == kGnome && key == QLatin1String("enable-animations")) {
        m_gnomeAnimations =
            value.metaType() == QMetaType::fromType<bool>() ? std::optional(value.toBool()) : std::nullopt;
    } else if (settingNamespace == kKde && key == QLatin1String("AnimationDurationFactor")) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        m_kdeAnimationFactor =
            ok && value.metaType() != QMetaType::fromType<QString>() ? std::optional(factor) : std::nullopt;
    } else {
        return;
    }
    if (scheme() != schemeBefore || reduceMotion() != reduceBefore) {
        emit changed();
    }
}

} // namespace vz
