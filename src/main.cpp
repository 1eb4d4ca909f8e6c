// The program's entry point: one instance per user, then the application object, its model and
// the main window.

#include "app/base/AppLog.h"
#include "app/model/AppModel.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/SingleInstanceLaunch.h"
#include "ui/shell/AccessibleInterfaces.h"
#include "ui/shell/ApplicationModelDependencies.h"
#include "ui/shell/RunningInstanceWait.h"
#include "ui/shell/VuzadAdozeApp.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QIcon>

#include <optional>

int main(int argc, char** argv) {
    // Playback runs on Qt's FFmpeg backend; it must be chosen before any multimedia object exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    vz::SingleInstance::Params instanceParams;
    bool limitSet = false;
    const int notAnsweringAfterMs = qEnvironmentVariableIntValue("VZ_NOT_ANSWERING_AFTER_MS", &limitSet);
    if (limitSet && notAnsweringAfterMs > 0) {
        instanceParams.notAnsweringAfterMs = notAnsweringAfterMs;
    }
    // Read before the QApplication: the platform plugin takes the token out of the environment.
    vz::SingleInstanceLaunch launch(instanceParams, vz::SingleInstance::activationTokenFromEnvironment());
    // A second launch hands over to the running instance and ends before Qt loads anything.
    if (launch.handOver()) {
        return 0;
    }

    QApplication application(argc, argv);
    // Before the first window, after the application's own factory: ours are asked first.
    vz::AccessibleInterfaces::install();
    QApplication::setApplicationName(QStringLiteral("Parlo Radoz"));
    QApplication::setDesktopFileName(QStringLiteral("vuzadadoze"));
    QApplication::setApplicationVersion(QStringLiteral(VZ_APP_VERSION));
    // Closing the last window leaves the program running: the tray item, the taskbar entry or a
    // second launch brings the main window back.
    QApplication::setQuitOnLastWindowClosed(false);

    // Asking for the symbol first loads the library's icons. Before the claim: a launch that waits
    // for a running instance may show an alert.
    if (vz::Symbol::exists(QStringLiteral("app"))) {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/vz/symbols/app.svg")));
    }

    // Launches that start together settle here: one serves, the others hand over to it. A launch
    // whose user quits it while the running instance does not answer ends here too.
    std::optional<vz::SingleInstance::Claim> settled = vz::RunningInstanceWait::claim(launch);
    if (!settled || settled->role == vz::SingleInstance::Role::forwarded) {
        return 0;
    }
    vz::SingleInstance::Claim& claim = *settled;
    if (claim.role == vz::SingleInstance::Role::unavailable) {
        vz::logFailure(vz::shellLog(), "running without the single-instance guard",
                       claim.error.toStdString());
    }

    vz::DesktopAppearanceWatcher appearance;
    vz::Theme::instance().installApplicationStyle();
    vz::Theme::instance().follow(appearance);

    vz::VuzadAdozeApp::Options options;
    options.reportLaunchTimes = qEnvironmentVariable("VZ_REPORT_LAUNCH_TIMES") == QLatin1String("1");
    vz::VuzadAdozeApp app(vz::AppModel::createOrExit(vz::applicationModelDependencies()), std::move(options));
    if (claim.instance) {
        QObject::connect(claim.instance.get(), &vz::SingleInstance::presentRequested, &app,
                         [&app](const QString& activationToken) {
                             qCInfo(vz::shellLog) << "a later launch asked for the main window";
                             app.handleReopen(activationToken);
                         });
    }
    app.openMainWindow();
    return QApplication::exec();
}
