#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

namespace vz {

// The text stored under `key`; none when nothing is stored there or it is not text.
inline std::optional<QString> storedText(QSettings& settings, const char* key) {
    const QVariant value = settings.value(QString::fromLatin1(key));
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace vz
