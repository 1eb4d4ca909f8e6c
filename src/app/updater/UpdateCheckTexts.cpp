#include "app/updater/UpdateCheckTexts.h"

#include "app/model/LanguageText.h"

namespace vz {

QString UpdateCheckTexts::checkForUpdatesTitle(AppLanguage language) {
    return inLanguage(language, "Check for Updates...", "Verificar atualizações...",
                      "Buscar actualizaciones...");
}

QString UpdateCheckTexts::updateAvailable(const QString& newVersion, const QString& currentVersion,
                                          AppLanguage language) {
    return inLanguage(language, "Parlo Radoz %1 is available; you have %2. Open its download page?",
                      "O Parlo Radoz %1 está disponível; você tem o %2. Abrir a página de download?",
                      "Parlo Radoz %1 está disponible; tienes la %2. ¿Abrir la página de descarga?")
        .arg(newVersion, currentVersion);
}

QString UpdateCheckTexts::upToDate(const QString& currentVersion, AppLanguage language) {
    return inLanguage(language, "Parlo Radoz %1 is the newest version.",
                      "O Parlo Radoz %1 é a versão mais recente.",
                      "Parlo Radoz %1 es la versión más reciente.")
        .arg(currentVersion);
}

QString UpdateCheckTexts::feedUnreachable(const QString& detail, AppLanguage language) {
    return inLanguage(language, "The update feed could not be loaded: %1",
                      "Não foi possível carregar o feed de atualizações: %1",
                      "No se pudo cargar el feed de actualizaciones: %1")
        .arg(detail);
}

QString UpdateCheckTexts::feedUnreadable(AppLanguage language) {
    return inLanguage(language, "The update feed could not be read.",
                      "Não foi possível ler o feed de atualizações.",
                      "No se pudo leer el feed de actualizaciones.");
}

QString UpdateCheckTexts::insecureDownloadPage(AppLanguage language) {
    return inLanguage(
        language, "The update feed names a download page that is not an https address.",
        "O feed de atualizações indica uma página de download que não é um endereço https.",
        "El feed de actualizaciones indica una página de descarga que no es una dirección https.");
}

QString UpdateCheckTexts::openDownloadPage(AppLanguage language) {
    return inLanguage(language, "Open Download Page", "Abrir página de download", "Abrir página de descarga");
}

QString UpdateCheckTexts::later(AppLanguage language) {
    return inLanguage(language, "Later", "Mais tarde", "Más tarde");
}

} // namespace vz
