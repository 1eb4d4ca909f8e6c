#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/controls/ModalAlert.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppHarnesses.h"
#include "ui/controls/DataText.h"
#include "ui/setup/SetupViewParts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace vz {

namespace {

constexpr const char* kObjectName = "memoHarnessInstallConfirmationPresenter";
constexpr int kMessageMinimumWidth = 400;

} // namespace

MemoHarnessInstallConfirmationPresenter&
MemoHarnessInstallConfirmationPresenter::of(AppHarnesses& harnesses) {
    auto* existing = harnesses.findChild<MemoHarnessInstallConfirmationPresenter*>(
        QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MemoHarnessInstallConfirmationPresenter(harnesses);
}

MemoHarnessInstallConfirmationPresenter::MemoHarnessInstallConfirmationPresenter(AppHarnesses& harnesses)
    : QObject(&harnesses), m_harnesses(harnesses) {
    setObjectName(QLatin1String(kObjectName));
    for (MemoHarness harness : kAllMemoHarnesses) {
        HarnessInstall& install = harnesses.install(harness);
        connect(&install, &HarnessInstall::isConfirmationPresentedChanged, this,
                &MemoHarnessInstallConfirmationPresenter::scheduleFollow);
        connect(&install, &HarnessInstall::installCommandChanged, this,
                &MemoHarnessInstallConfirmationPresenter::scheduleFollow);
    }
    scheduleFollow();
}

MemoHarnessInstallConfirmationPresenter::~MemoHarnessInstallConfirmationPresenter() {
    // The harnesses are going away: their boxes go without touching them.
    m_dying = true;
    delete m_codex.box.data();
    delete m_openCode.box.data();
}

void MemoHarnessInstallConfirmationPresenter::attach(QWidget* host, HostRole role) {
    if (!host) {
        return;
    }
    for (const Host& known : m_hosts) {
        if (known.widget == host) {
            return;
        }
    }
    m_hosts.push_back({host, role});
    // A flag raised before any view could take it shows now.
    scheduleFollow();
}

void MemoHarnessInstallConfirmationPresenter::noteRaisedFrom(QWidget* host) {
    m_raisedFrom = host;
}

void MemoHarnessInstallConfirmationPresenter::setMainWindow(QWidget* window) {
    m_mainWindow = window;
}

QMessageBox* MemoHarnessInstallConfirmationPresenter::box(MemoHarness harness) const {
    return presented(harness).box.data();
}

MemoHarnessInstallConfirmationPresenter::Presented&
MemoHarnessInstallConfirmationPresenter::presented(MemoHarness harness) {
    return harness == MemoHarness::opencode ? m_openCode : m_codex;
}

const MemoHarnessInstallConfirmationPresenter::Presented&
MemoHarnessInstallConfirmationPresenter::presented(MemoHarness harness) const {
    return harness == MemoHarness::opencode ? m_openCode : m_codex;
}

bool MemoHarnessInstallConfirmationPresenter::flag(MemoHarness harness) const {
    return m_harnesses.install(harness).isConfirmationPresented();
}

void MemoHarnessInstallConfirmationPresenter::lowerFlag(MemoHarness harness) {
    m_harnesses.install(harness).setIsConfirmationPresented(false);
}

// A raise and the install's new question for the command come together; looking once the event
// loop turns sees both, so the box never shows a command from an earlier request.
void MemoHarnessInstallConfirmationPresenter::scheduleFollow() {
    if (m_followScheduled || m_dying) {
        return;
    }
    m_followScheduled = true;
    QMetaObject::invokeMethod(this, &MemoHarnessInstallConfirmationPresenter::follow, Qt::QueuedConnection);
}

void MemoHarnessInstallConfirmationPresenter::follow() {
    m_followScheduled = false;
    followHarness(MemoHarness::codex);
    followHarness(MemoHarness::opencode);
}

void MemoHarnessInstallConfirmationPresenter::followHarness(MemoHarness harness) {
    Presented& current = presented(harness);
    if (!flag(harness)) {
        // Lowered elsewhere (the install started, or it was cancelled elsewhere).
        if (current.box) {
            QMessageBox* box = current.box;
            current.box = nullptr;
            box->disconnect(this);
            box->hide();
            box->deleteLater();
        }
        return;
    }
    const std::optional<QString> command = m_harnesses.install(harness).installCommand();
    if (current.box) {
        if (command) {
            current.box->setInformativeText(AppLocalization::memoHarnessInstallConfirmationMessage(
                *command, harness, m_harnesses.language()));
        }
        return;
    }
    if (command) {
        show(harness, *command);
    }
}

const MemoHarnessInstallConfirmationPresenter::Host*
MemoHarnessInstallConfirmationPresenter::chooseHost() const {
    const auto live = [](const Host& host) { return host.widget && host.widget->window()->isVisible(); };
    for (const Host& host : m_hosts) {
        if (live(host) && host.widget == m_raisedFrom) {
            return &host;
        }
    }
    for (const Host& host : m_hosts) {
        if (live(host) && host.role == HostRole::installGuide) {
            return &host;
        }
    }
    return nullptr;
}

void MemoHarnessInstallConfirmationPresenter::show(MemoHarness harness, const QString& command) {
    const AppLanguage language = m_harnesses.language();
    const Host* host = chooseHost();
    m_raisedFrom = nullptr;
    QWidget* window = host ? host->widget->window() : nullptr;
    if (!window && m_mainWindow) {
        window = m_mainWindow->window();
    }
    if (!window) {
        for (const Host& any : m_hosts) {
            if (any.widget) {
                window = any.widget->window();
                break;
            }
        }
    }
    const bool plainConfirm = harness == MemoHarness::codex && host && host->role == HostRole::installGuide;

    const QString title = AppLocalization::memoHarnessInstallConfirmationTitle(harness, language);
    auto* box = new QMessageBox(window);
    box->setObjectName(harness == MemoHarness::opencode ? QStringLiteral("openCodeInstallConfirmation")
                                                        : QStringLiteral("codexInstallConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(
        AppLocalization::memoHarnessInstallConfirmationMessage(command, harness, language));
    // The message names a command from the user's npm set-up: never read it as markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        // Wide enough that the command rarely breaks across lines.
        informative->setMinimumWidth(kMessageMinimumWidth);
    }
    const QString confirmTitle = plainConfirm ? setupText(AppPhrase::installGuideConfirm, language)
                                              : AppLocalization::installMemoHarnessTitle(harness, language);
    QPushButton* confirm = box->addButton(actionText(confirmTitle), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QPushButton* cancel = box->addButton(actionText(AppLocalization::value(AppText::cancel, language)),
                                         QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);

    presented(harness).box = box;
    connect(box, &QMessageBox::finished, this,
            [this, harness, box, confirm] { finished(harness, box->clickedButton() == confirm); });
    // A box that goes with its window is a dismissal too (a box that finished is disconnected first).
    connect(box, &QObject::destroyed, this, [this, harness] {
        if (!m_dying && flag(harness)) {
            lowerFlag(harness);
        }
    });
    ModalAlert::open(box);
}

void MemoHarnessInstallConfirmationPresenter::finished(MemoHarness harness, bool confirmed) {
    Presented& current = presented(harness);
    if (!current.box) {
        return;
    }
    current.box->disconnect(this);
    current.box = nullptr;
    if (confirmed) {
        m_harnesses.install(harness).confirm();
    }
    // Whatever ended the box, its flag is down afterwards; the other tool's flag is left alone.
    if (flag(harness)) {
        lowerFlag(harness);
    }
}

} // namespace vz
