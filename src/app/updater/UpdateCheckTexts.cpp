#include "app/updater/UpdateCheckTexts.h"

#include "app/model/AppLocalization.h"
#include "core/text/TextCatalog.h"

namespace vz {

namespace {

QString phrase(AppPhrase key, AppLanguage language, std::initializer_list<TextArgument> arguments) {
    return QString::fromStdString(TextCatalog::phrase(key, language, arguments));
}

} // namespace

QString UpdateCheckTexts::checkForUpdatesTitle(AppLanguage language) {
    return AppLocalization::value(AppText::checkForUpdates, language);
}

QString UpdateCheckTexts::updateAvailable(const QString& newVersion, const QString& currentVersion,
                                          AppLanguage language) {
    return phrase(
        AppPhrase::updateAvailable, language,
        {{"newVersion", newVersion.toStdString()}, {"currentVersion", currentVersion.toStdString()}});
}

QString UpdateCheckTexts::upToDate(const QString& currentVersion, AppLanguage language) {
    return phrase(AppPhrase::upToDate, language, {{"version", currentVersion.toStdString()}});
}

QString UpdateCheckTexts::feedUnreachable(const QString& detail, AppLanguage language) {
    return phrase(AppPhrase::updateFeedUnreachable, language, {{"detail", detail.toStdString()}});
}

QString UpdateCheckTexts::feedUnreadable(AppLanguage language) {
    return AppLocalization::value(AppText::updateFeedUnreadable, language);
}

QString UpdateCheckTexts::insecureDownloadPage(AppLanguage language) {
    return AppLocalization::value(AppText::updateFeedInsecureDownloadPage, language);
}

QString UpdateCheckTexts::openDownloadPage(AppLanguage language) {
    return AppLocalization::value(AppText::openDownloadPage, language);
}

QString UpdateCheckTexts::later(AppLanguage language) {
    return AppLocalization::value(AppText::later, language);
}

} // namespace vz
