// The inline setup guides: the permission guide (wide, both allowed without a microphone, and
// stacked in a narrow column), the install guide (idle, installing, failed) and an install
// confirmation over it.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "core/memo/codex/CodexInstallError.h"
#include "core/theme/AppTheme.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/PermissionGuideView.h"
#include "ui/setup/PermissionStatusCard.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vz::screens {

namespace {

// A piece of the workspace column: its background and paddings, the guide at the top.
class WorkspacePiece : public QWidget {
public:
    WorkspacePiece() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setAlignment(Qt::AlignTop);
    }
    void add(QWidget* guide) { static_cast<QVBoxLayout*>(layout())->addWidget(guide); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::instance().color(AppTheme::workspaceBackground));
    }
};

QWidget* permissionGuidePage(AppLanguage language, const CapturePermissionState& permissions,
                             bool microphone) {
    auto* page = new WorkspacePiece;
    AppModel& model = makeDemoModel(language, page);
    model.readiness().setCapturePermissions(permissions);
    if (!microphone) {
        model.readiness().setAudioInputs({{AudioInputDevice::kSystemDefaultID, "System Default", true}});
    }
    page->add(new PermissionGuideView(model.readiness()));
    return page;
}

QWidget* installGuidePage(AppLanguage language,
                          const std::function<void(AppModel&, QWidget& page)>& prepare) {
    auto* page = new WorkspacePiece;
    AppModel& model = makeDemoModel(language, page);
    // The demo tools report ready; the guide is about tools that are missing.
    reportMissingMemoTools(model);
    auto* guide = new MemoHarnessInstallGuideView(model.harnesses());
    page->add(guide);
    if (prepare) {
        prepare(model, *guide);
        // Again after the demo model's own readiness check, which settles the install states.
        QTimer::singleShot(200, guide, [prepare, &model, guide] { prepare(model, *guide); });
    }
    return page;
}

QWidget* installConfirmationPage(AppLanguage language) {
    return installGuidePage(language, [](AppModel& model, QWidget& guide) {
        if (MemoHarnessInstallConfirmationPresenter::of(model.harnesses()).box(MemoHarness::opencode) ||
            model.harnesses().install(MemoHarness::opencode).isConfirmationPresented()) {
            return;
        }
        QTimer::singleShot(50, &guide, [&model, &guide] {
            MemoHarnessInstallConfirmationPresenter::of(model.harnesses()).noteRaisedFrom(&guide);
            model.harnesses().installHarness(MemoHarness::opencode);
        });
        // The box is a window of its own, which a grab of the page leaves out: once it is open
        // its picture is laid over the page where the window manager puts a window-modal box.
        QTimer::singleShot(450, &guide, [&model, &guide] {
            QMessageBox* box =
                MemoHarnessInstallConfirmationPresenter::of(model.harnesses()).box(MemoHarness::opencode);
            if (!box) {
                return;
            }
            QWidget* page = guide.parentWidget();
            auto* picture = new QLabel(page);
            picture->setPixmap(box->grab());
            picture->resize(box->size());
            picture->move((page->width() - box->width()) / 2, 40);
            picture->show();
            box->hide();
        });
    });
}

constexpr CapturePermissionState kRestrictedAndDenied{CapturePermissionValue::restricted,
                                                      CapturePermissionValue::denied};
constexpr CapturePermissionState kBothAllowed{CapturePermissionValue::authorized,
                                              CapturePermissionValue::authorized};

const ScreenPageRegistration kPermissionGuide{
    {QStringLiteral("setup-permission-guide"), {780, 250}, [](AppLanguage language) {
         return permissionGuidePage(language, kRestrictedAndDenied, true);
     }}};
const ScreenPageRegistration kPermissionGuideGranted{
    {QStringLiteral("setup-permission-guide-granted"), {780, 250}, [](AppLanguage language) {
         return permissionGuidePage(language, kBothAllowed, false);
     }}};
const ScreenPageRegistration kPermissionGuideStacked{
    {QStringLiteral("setup-permission-guide-stacked"), {440, 340}, [](AppLanguage language) {
         return permissionGuidePage(language, kRestrictedAndDenied, true);
     }}};
const ScreenPageRegistration kInstallGuideIdle{
    {QStringLiteral("setup-install-guide-idle"), {780, 330}, [](AppLanguage language) {
         return installGuidePage(language, nullptr);
     }}};
const ScreenPageRegistration kInstallGuideInstalling{
    {QStringLiteral("setup-install-guide-installing"), {780, 330}, [](AppLanguage language) {
         return installGuidePage(language, [](AppModel& model, QWidget&) {
             model.harnesses().install(MemoHarness::codex).setState(CodexInstallState::installing());
         });
     }}};
const ScreenPageRegistration kInstallGuideFailed{
    {QStringLiteral("setup-install-guide-failed"), {780, 330}, [](AppLanguage language) {
         return installGuidePage(language, [](AppModel& model, QWidget&) {
             const AppError error(CodexInstallError::installationFailed("npm ERR! code EACCES"));
             model.harnesses()
                 .install(MemoHarness::codex)
                 .setState(CodexInstallState::failed(
                     HarnessInstall::failedMessage(MemoHarness::codex, error, model.appLanguage())
                         .toStdString()));
         });
     }}};
const ScreenPageRegistration kInstallConfirmation{
    {QStringLiteral("setup-install-confirmation"), {780, 330}, installConfirmationPage, 900}};

} // namespace

} // namespace vz::screens
