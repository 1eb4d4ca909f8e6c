#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>

namespace vz {

// The newest release an update feed announces. The feed is RSS in the usual appcast shape: each
// <item> carries its version (a <sparkle:shortVersionString> or <sparkle:version> element, or the
// same names as attributes of its <enclosure>) and the download page in <link>.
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
