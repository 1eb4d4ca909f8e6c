#include "ui/shell/MainWindow.h"

#include "app/model/AppModel.h"
#include "app/shell/MainWindowPresenter.h"
#include "ui/main/ContentView.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"

#include <QShowEvent>

namespace vz {

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), m_content(new ContentView(model, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(MainWindowPresenter::kMainWindowTitle));
    m_content->setMinimumSize(kMinimumContentWidth, kMinimumContentHeight);
    setCentralWidget(m_content);
    resize(kDefaultWidth, kDefaultHeight);
    // An install asked for from no window of ours (the tray, a readiness row) confirms here.
    MemoHarnessInstallConfirmationPresenter::of(model).setMainWindow(this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        emit contentShown();
    }
}

} // namespace vz
