#include "ui/shell/UpdateDialogs.h"

#include "app/base/AppLog.h"
#include "app/updater/UpdateCheckTexts.h"

#include "ui/controls/ModalAlert.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace vz {

namespace {

QMessageBox* makeBox(QWidget* parent, const QString& message) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Parlo Radoz"));
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    return box;
}

} // namespace

UpdateDialogs::UpdateDialogs(AppLanguage language, std::function<QWidget*()> parentWindow)
    : m_language(language), m_parentWindow(std::move(parentWindow)) {}

void UpdateDialogs::showUpdateMessage(const QString& message) {
    QMessageBox* box = makeBox(m_parentWindow ? m_parentWindow() : nullptr, message);
    box->setStandardButtons(QMessageBox::Ok);
    ModalAlert::open(box);
}

void UpdateDialogs::offerDownloadPage(const QString& message, const QUrl& page) {
    QMessageBox* box = makeBox(m_parentWindow ? m_parentWindow() : nullptr, message);
    QPushButton* open =
        box->addButton(UpdateCheckTexts::openDownloadPage(m_language), QMessageBox::AcceptRole);
    box->addButton(UpdateCheckTexts::later(m_language), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    QObject::connect(box, &QMessageBox::finished, box, [box, open, page](int) {
        if (box->clickedButton() == open) {
            if (!QDesktopServices::openUrl(page)) {
                logFailure(updatesLog(), "Opening the download page failed",
                           (QStringLiteral("no program opened ") + page.toString()).toStdString());
            }
        }
    });
    ModalAlert::open(box);
}

} // namespace vz
