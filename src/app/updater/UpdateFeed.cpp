#include "app/updater/UpdateFeed.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <vector>

namespace vz {

namespace {

std::vector<qulonglong> versionParts(const QString& version) {
    std::vector<qulonglong> parts;
    for (const QString& part : version.trimmed().split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits).isDigit() && part.at(digits).unicode() < 128) {
            ++digits;
        }
        // Eighteen digits always fit; a longer run is no version anyone publishes.
        parts.push_back(part.left(std::min<qsizetype>(digits, 18)).toULongLong());
    }
    while (!parts.empty() && parts.back() == 0) {
        parts.pop_back();
    }
    return parts;
}

struct Item {
    QString shortVersion;
    QString version;
    QString link;
};

void readEnclosureVersions(const QXmlStreamAttributes& attributes, Item& item) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() == QLatin1String("shortVersionString") && item.shortVersion.isEmpty()) {
            item.shortVersion = attribute.value().toString().trimmed();
        } else if (attribute.name() == QLatin1String("version") && item.version.isEmpty()) {
            item.version = attribute.value().toString().trimmed();
        }
    }
}

} // namespace

int UpdateFeed::compareVersions(const QString& left, const QString& right) {
    const auto a = versionParts(left);
    const auto b = versionParts(right);
    const std::size_t count = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < count; ++i) {
        const qulonglong x = i < a.size() ? a[i] : 0;
        const qulonglong y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::expected<UpdateFeedRelease, UpdateFeed::Failure> UpdateFeed::newestRelease(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    std::vector<Item> items;
    std::optional<Item> current;
    QString element;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            element = reader.name().toString();
            if (element == QLatin1String("item")) {
                current = Item{};
            } else if (current && element == QLatin1String("enclosure")) {
                readEnclosureVersions(reader.attributes(), *current);
            } else if (current && (element == QLatin1String("shortVersionString") ||
                                   element == QLatin1String("version") || element == QLatin1String("link"))) {
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (element == QLatin1String("shortVersionString")) {
                    current->shortVersion = text;
                } else if (element == QLatin1String("version")) {
                    current->version = text;
                } else if (reader.namespaceUri().isEmpty()) {
                    // Other vocabularies (Atom's <atom:link>) are not the download page.
                    current->link = text;
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            if (current && reader.name() == QLatin1String("item")) {
                items.push_back(*current);
                current.reset();
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return std::unexpected(Failure::unreadable);
    }

    const Item* newest = nullptr;
    QString newestVersion;
    for (const Item& item : items) {
        const QString version = item.shortVersion.isEmpty() ? item.version : item.shortVersion;
        if (version.isEmpty()) {
            continue;
        }
        if (newest == nullptr || compareVersions(version, newestVersion) > 0) {
            newest = &item;
            newestVersion = version;
        }
    }
    if (newest == nullptr) {
        return std::unexpected(Failure::noRelease);
    }
    const QUrl page(newest->link, QUrl::StrictMode);
    if (!page.isValid() || page.scheme().toLower() != QLatin1String("https") || page.host().isEmpty()) {
        return std::unexpected(Failure::insecurePage);
    }
    return UpdateFeedRelease{newestVersion, page};
}

} // namespace vz
