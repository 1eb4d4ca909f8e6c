// The Settings window's pages: as it opens, scrolled to the readiness list that Ctrl+Alt+R
// shows, and with the install confirmation its memo section raises.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "app/readiness/RuntimeReadinessTexts.h"
#include "app/updater/AutoUpdateManager.h"
#include "ui/controls/GlassButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/window/ThemedScrollArea.h"

#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>

namespace vz::screens {

namespace {

constexpr QSize kSettingsSize{460, 680};

struct SettingsPage {
    QWidget* page;
    AppModel* model;
    SettingsView* view;
};

SettingsPage settingsPage(AppLanguage language) {
    auto* page = new QWidget;
    page->resize(kSettingsSize);
    AppModel& model = makeDemoModel(language, page);
    auto* updates = new AutoUpdateManager(
        std::nullopt, [] { return nullptr; }, page);
    auto* view = new SettingsView(SettingsWindow::viewSources(model), *updates, page);
    view->setGeometry(QRect(QPoint(0, 0), kSettingsSize));
    return {page, &model, view};
}

RuntimeReadinessItem readinessItem(RuntimeReadinessItem::Identifier id, AppLanguage language,
                                   RuntimeReadinessLevel level, std::string detail,
                                   std::optional<std::string> actionTitle = std::nullopt,
                                   std::optional<RuntimeReadinessAction> action = std::nullopt) {
    RuntimeReadinessItem item;
    item.id = id;
    item.title = RuntimeReadinessItem::titleFor(id, language);
    item.detail = std::move(detail);
    item.level = level;
    item.actionTitle = std::move(actionTitle);
    item.action = action;
    return item;
}

RuntimeReadinessSnapshot demoReadiness(AppLanguage language) {
    const auto text = [language](std::string_view en, std::string_view pt, std::string_view es) {
        return RuntimeReadinessTexts::inLanguage(language, en, pt, es);
    };
    using Id = RuntimeReadinessItem::Identifier;
    RuntimeReadinessSnapshot snapshot = RuntimeReadinessSnapshot::initial(language);
    snapshot.codex = readinessItem(Id::codex, language, RuntimeReadinessLevel::ready,
                                   text("Codex CLI 0.46.0 is installed and signed in.",
                                        "Codex CLI 0.46.0 está instalado e conectado.",
                                        "Codex CLI 0.46.0 está instalado y con sesión iniciada."));
    snapshot.openCode =
        readinessItem(Id::openCode, language, RuntimeReadinessLevel::blocked,
                      text("OpenCode CLI was not found in your login shell's PATH.",
                           "O OpenCode CLI não foi encontrado no PATH do shell de login.",
                           "No se encontró OpenCode CLI en el PATH del shell de inicio de sesión."),
                      text("Install", "Instalar", "Instalar"), RuntimeReadinessAction::installOpenCodeCLI);
    snapshot.recording = {
        readinessItem(Id::microphonePermission, language, RuntimeReadinessLevel::ready,
                      text("The sound server accepts recording.", "O servidor de som aceita gravação.",
                           "El servidor de sonido acepta la grabación.")),
        readinessItem(Id::microphoneInput, language, RuntimeReadinessLevel::warning,
                      text("Only the system default input is available.",
                           "Só a entrada padrão do sistema está disponível.",
                           "Solo está disponible la entrada predeterminada del sistema.")),
        readinessItem(Id::ffmpeg, language, RuntimeReadinessLevel::blocked,
                      text("ffmpeg was not found; recordings cannot be converted.",
                           "O ffmpeg não foi encontrado; as gravações não podem ser convertidas.",
                           "No se encontró ffmpeg; las grabaciones no se pueden convertir."),
                      text("Get ffmpeg", "Obter ffmpeg", "Obtener ffmpeg"),
                      RuntimeReadinessAction::openFFmpegSetup),
        readinessItem(Id::speechModels, language, RuntimeReadinessLevel::checking,
                      text("Looking for the speech models...", "Procurando os modelos de fala...",
                           "Buscando los modelos de voz...")),
    };
    return snapshot;
}

QWidget* settings(AppLanguage language) {
    return settingsPage(language).page;
}

QWidget* settingsWithReadiness(AppLanguage language) {
    const SettingsPage settings = settingsPage(language);
    settings.view->toggleRuntimeReadiness();
    // The demo's own check may still be under way: its answer is replaced by a varied one, and
    // the column is scrolled down to the list.
    QTimer::singleShot(300, settings.view, [settings, language] {
        settings.model->readiness().setRuntimeReadiness(demoReadiness(language));
        QScrollBar* bar = settings.view->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
    return settings.page;
}

// No sound server running: the permission rows say so and offer no button, and the readiness list
// below says the same.
QWidget* settingsWithoutSoundServer(AppLanguage language) {
    const SettingsPage settings = settingsPage(language);
    settings.view->toggleRuntimeReadiness();
    const auto noServer = [settings] {
        settings.model->readiness().setCapturePermissions(
            {CapturePermissionValue::restricted, CapturePermissionValue::restricted});
    };
    noServer();
    // The demo model's own check reads its accesses again: they are put back once it has.
    QTimer::singleShot(100, settings.view, noServer);
    QTimer::singleShot(300, settings.view, [settings, noServer] {
        noServer();
        QWidget* section = settings.view->findChild<QWidget*>(QStringLiteral("permissionsSection"));
        if (section != nullptr) {
            settings.view->scrollArea()->ensureWidgetVisible(section, 0, 0);
        }
    });
    return settings.page;
}

// The Codex CLI missing: the memo section's install card, pressed, and the box over the window.
QWidget* settingsWithInstallConfirmation(AppLanguage language) {
    const SettingsPage settings = settingsPage(language);
    reportMissingMemoTools(*settings.model);
    QTimer::singleShot(250, settings.view, [settings] {
        MemoHarnessInstallStatusCard* card = settings.view->installCard();
        if (card && card->installButton()) {
            card->installButton()->click();
        }
    });
    // The box is a window of its own, which a grab of the page leaves out: once it is open its
    // picture is laid over the page where the window manager puts a window-modal box.
    QTimer::singleShot(650, settings.view, [settings] {
        QMessageBox* box =
            MemoHarnessInstallConfirmationPresenter::of(settings.model->harnesses()).box(MemoHarness::codex);
        if (!box) {
            return;
        }
        auto* picture = new QLabel(settings.page);
        picture->setPixmap(box->grab());
        picture->resize(box->size());
        picture->move((settings.page->width() - box->width()) / 2, 40);
        picture->show();
        box->hide();
    });
    return settings.page;
}

const ScreenPageRegistration kSettings{{QStringLiteral("settings"), kSettingsSize, settings}};
const ScreenPageRegistration kSettingsReadiness{
    {QStringLiteral("settings-readiness"), kSettingsSize, settingsWithReadiness, 900}};
const ScreenPageRegistration kSettingsNoSoundServer{
    {QStringLiteral("settings-no-sound-server"), kSettingsSize, settingsWithoutSoundServer, 900}};
const ScreenPageRegistration kSettingsInstallConfirmation{
    {QStringLiteral("settings-install-confirmation"), kSettingsSize, settingsWithInstallConfirmation, 1000}};

} // namespace

} // namespace vz::screens
