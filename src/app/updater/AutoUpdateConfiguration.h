#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace vz {

// Where updates are announced and the key that signs them. Exists only when both are usable: an
// https feed address with a host and a key of at least 16 characters.
struct AutoUpdateConfiguration {
    static constexpr const char* kFeedEnvironmentVariable = "PARLO_VIVIR_UPDATE_FEED_URL";
    static constexpr const char* kKeyEnvironmentVariable = "PARLO_VIVIR_UPDATE_PUBLIC_ED_KEY";
    static constexpr const char* kFeedInformationKey = "UpdateFeedURL";
    static constexpr const char* kKeyInformationKey = "UpdatePublicEDKey";
    static constexpr int kMinimumKeyLength = 16;

    QUrl feedURL;
    QString publicEDKey;

    bool operator==(const AutoUpdateConfiguration&) const = default;

    // The environment decides when it holds a usable (non-blank) value; only then is the build's
    // information consulted instead. A usable but invalid environment value gives no configuration.
    static std::optional<AutoUpdateConfiguration> current(const QHash<QString, QString>& environment,
                                                          const QVariantMap& infoDictionary);

    // The process environment, as current() takes it.
    static QHash<QString, QString> processEnvironment();
    // The values the build baked in (the CMake cache variables UpdateFeedURL and UpdatePublicEDKey);
    // keys whose value was left empty are absent.
    static QVariantMap buildInformation();
};

} // namespace vz
