#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>

namespace vz {

// The newest release an update feed announces. The feed is RSS: each <item> carries its version (a
// <shortVersionString> or <version> element in any namespace, or the same names as attributes of its
// <enclosure>) and the download page in an un-prefixed <link>.
struct UpdateFeedRelease {
    QString version;
    QUrl downloadPage;
};

class UpdateFeed {
public:
    enum class Failure { unreadable, noRelease, insecurePage };

    // The item with the highest version; its page must be an https address with a host.
    static std::expected<UpdateFeedRelease, Failure> newestRelease(const QByteArray& xml);

    // Dotted versions compared number by number ("1.10" > "1.9", "1.2" == "1.2.0"); anything
    // after the leading digits of a part is ignored.
    static int compareVersions(const QString& left, const QString& right);
};

} // namespace vz
