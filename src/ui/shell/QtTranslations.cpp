#include "ui/shell/QtTranslations.h"

#include "app/base/AppLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <string>
#include <utility>

namespace vz {

namespace {

QLocale qtLocale(AppLanguage language) {
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    case AppLanguage::spanish:
        return QLocale(QLocale::Spanish);
    case AppLanguage::english:
        break;
    }
    return QLocale(QLocale::English);
}

} // namespace

bool QtTranslations::install(AppLanguage language) {
    return install(language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool QtTranslations::install(AppLanguage language, const QString& folder) {
    // Owned by the application, so that a later application of the same process (as in tests)
    // starts without it.
    static QPointer<QTranslator> installed;
    if (qApp == nullptr) {
        return false;
    }
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    if (language == AppLanguage::english) {
        return true;
    }
    auto* translator = new QTranslator(qApp);
    // "qt" gathers every module's catalog (the playback's too); a system with only the base module's
    // has "qtbase" alone.
    if (!translator->load(qtLocale(language), QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        !translator->load(qtLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        static bool logged = false;
        if (!std::exchange(logged, true)) {
            logFailure(shellLog(), "Qt's own texts stay in English",
                       "no translation of Qt for " + std::string(rawValue(language)) + " in " +
                           folder.toStdString());
        }
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace vz
