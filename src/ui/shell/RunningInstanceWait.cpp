#include "ui/shell/RunningInstanceWait.h"

#include "app/base/AppLog.h"
#include "app/model/AppLocalization.h"
#include "platform/desktop/SingleInstanceLaunch.h"
#include "ui/controls/ModalAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace vz {

namespace {

QString seconds(qint64 milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

} // namespace

std::optional<SingleInstance::Claim> RunningInstanceWait::claim(SingleInstanceLaunch& launch) {
    if (auto claim = launch.tryClaim()) {
        return claim;
    }
    RunningInstanceWait wait(launch);
    return wait.run();
}

RunningInstanceWait::RunningInstanceWait(SingleInstanceLaunch& launch)
    : m_launch(launch), m_language(preferredAppLanguage(systemPreferredLanguages())) {
    m_again.setSingleShot(true);
    m_again.setInterval(m_launch.params().notAnsweringAfterMs);
    QObject::connect(&m_again, &QTimer::timeout, &m_loop, [this] { tell(); });
    QObject::connect(&m_launch, &SingleInstanceLaunch::notAnswering, &m_loop, [this] { tell(); });
    QObject::connect(&m_launch, &SingleInstanceLaunch::settled, &m_loop, [this] {
        m_settled = true;
        m_loop.quit();
    });
}

std::optional<SingleInstance::Claim> RunningInstanceWait::run() {
    m_launch.startWaiting();
    m_loop.exec();
    m_again.stop();
    // Answered by the user, or left with nothing to ask once the wait settled by itself.
    delete m_alert.data();
    if (m_quit) {
        qCInfo(shellLog).noquote()
            << QStringLiteral("quit by the user after waiting %1 for the running instance to answer")
                   .arg(seconds(m_launch.elapsedMs()));
        return std::nullopt;
    }
    SingleInstance::Claim claim = m_launch.takeClaim();
    logOutcome(claim);
    return claim;
}

void RunningInstanceWait::tell() {
    if (m_settled || m_quit || (m_alert && m_alert->isVisible())) {
        return;
    }
    logFailure(shellLog(), "the running instance is not responding",
               QStringLiteral("it holds the lock but has not answered this launch for %1; asking the user")
                   .arg(seconds(m_launch.elapsedMs()))
                   .toStdString());
    m_alert = makeAlert();
    // The answer to the launch the user just made, from a terminal or a launcher too: it comes forward.
    ModalAlert::open(m_alert, ModalAlert::Arrival::answersTheUser);
}

QMessageBox* RunningInstanceWait::makeAlert() {
    auto* box = new QMessageBox();
    box->setObjectName(QStringLiteral("notRespondingAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(AppLocalization::value(AppText::notRespondingTitle, m_language));
    box->setTextFormat(Qt::PlainText);
    box->setText(AppLocalization::value(AppText::alreadyRunningNotResponding, m_language));
    box->setInformativeText(AppLocalization::value(AppText::alreadyRunningNotRespondingDetail, m_language));
    QPushButton* keepWaiting =
        box->addButton(AppLocalization::value(AppText::keepWaiting, m_language), QMessageBox::AcceptRole);
    keepWaiting->setObjectName(QStringLiteral("keepWaitingButton"));
    QPushButton* quit =
        box->addButton(AppLocalization::value(AppText::quit, m_language), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("quitLaunchButton"));
    box->setDefaultButton(keepWaiting);
    // A close from the title bar counts as this button too.
    box->setEscapeButton(quit);
    QObject::connect(box, &QMessageBox::finished, &m_loop, [this, box, keepWaiting] {
        if (m_settled) {
            return;
        }
        if (box->clickedButton() == keepWaiting) {
            qCInfo(shellLog) << "the user keeps waiting for the running instance";
            m_again.start();
            return;
        }
        m_quit = true;
        m_loop.quit();
    });
    return box;
}

void RunningInstanceWait::logOutcome(const SingleInstance::Claim& claim) const {
    const QString waited = seconds(m_launch.elapsedMs());
    switch (claim.role) {
    case SingleInstance::Role::forwarded:
        qCInfo(shellLog).noquote()
            << QStringLiteral("the running instance answered after %1: handed over to it").arg(waited);
        break;
    case SingleInstance::Role::primary:
        qCInfo(shellLog).noquote()
            << QStringLiteral("the running instance ended after %1: this launch is the instance now")
                   .arg(waited);
        break;
    case SingleInstance::Role::unavailable:
        // The caller logs why there is no guard.
        break;
    }
}

} // namespace vz
