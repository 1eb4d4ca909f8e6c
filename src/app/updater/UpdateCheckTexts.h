#pragma once

#include "core/text/AppLanguage.h"

#include <QString>

namespace vz {

// What the updater tells the user, in the interface language.
class UpdateCheckTexts {
public:
    // "Check for Updates..." and its translations (three full stops, no ellipsis character).
    static QString checkForUpdatesTitle(AppLanguage language);
    static QString updateAvailable(const QString& newVersion, const QString& currentVersion,
                                   AppLanguage language);
    static QString upToDate(const QString& currentVersion, AppLanguage language);
    static QString feedUnreachable(const QString& detail, AppLanguage language);
    static QString feedUnreadable(AppLanguage language);
    static QString insecureDownloadPage(AppLanguage language);
    static QString openDownloadPage(AppLanguage language);
    static QString later(AppLanguage language);
};

} // namespace vz
