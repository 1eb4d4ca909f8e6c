#include "app/updater/AutoUpdateConfiguration.h"

#include "app/updater/UpdateBuildInformation.h"

#include <QProcessEnvironment>
#include <QTextBoundaryFinder>

namespace vz {

namespace {

// Trimmed, and absent when nothing is left.
std::optional<QString> usable(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> fromEnvironment(const QHash<QString, QString>& environment, const char* name) {
    const auto found = environment.find(QString::fromLatin1(name));
    return found == environment.end() ? std::nullopt : usable(found.value());
}

// Only a text value counts; a number or a list under the key is ignored.
std::optional<QString> fromInformation(const QVariantMap& info, const char* key) {
    const auto found = info.find(QString::fromLatin1(key));
    if (found == info.end() || found->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return usable(found->toString());
}

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

} // namespace

std::optional<AutoUpdateConfiguration>
AutoUpdateConfiguration::current(const QHash<QString, QString>& environment,
                                 const QVariantMap& infoDictionary) {
    auto feedText = fromEnvironment(environment, kFeedEnvironmentVariable);
    if (!feedText) {
        feedText = fromInformation(infoDictionary, kFeedInformationKey);
    }
    if (!feedText) {
        return std::nullopt;
    }
    const QUrl feed(*feedText, QUrl::StrictMode);
    // "https://" alone parses, but there is nothing to fetch from it.
    if (!feed.isValid() || feed.scheme().toLower() != QLatin1String("https") || feed.host().isEmpty()) {
        return std::nullopt;
    }

    auto keyText = fromEnvironment(environment, kKeyEnvironmentVariable);
    if (!keyText) {
        keyText = fromInformation(infoDictionary, kKeyInformationKey);
    }
    if (!keyText || graphemeCount(*keyText) < kMinimumKeyLength) {
        return std::nullopt;
    }
    return AutoUpdateConfiguration{feed, *keyText};
}

QHash<QString, QString> AutoUpdateConfiguration::processEnvironment() {
    QHash<QString, QString> result;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        result.insert(name, environment.value(name));
    }
    return result;
}

QVariantMap AutoUpdateConfiguration::buildInformation() {
    QVariantMap info;
    const QString feed = QString::fromUtf8(kBuildUpdateFeedURL);
    const QString key = QString::fromUtf8(kBuildUpdatePublicEDKey);
    if (!feed.isEmpty()) {
        info.insert(QString::fromLatin1(kFeedInformationKey), feed);
    }
    if (!key.isEmpty()) {
        info.insert(QString::fromLatin1(kKeyInformationKey), key);
    }
    return info;
}

} // namespace vz
