#include "ui/shell/MainWindow.h"

#include "app/model/AppModel.h"
#include "app/shell/MainWindowPresenter.h"
#include "ui/main/ContentView.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/window/WorkAreaFit.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QShowEvent>

#include <algorithm>

namespace vz {

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), m_content(new ContentView(model, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(MainWindowPresenter::kMainWindowTitle));
    m_content->setMinimumSize(kMinimumContentWidth, kMinimumContentHeight);
    setCentralWidget(m_content);
    resize(kDefaultWidth, kDefaultHeight);
    // An install asked for from no window of ours (the tray, a readiness row) confirms here.
    MemoHarnessInstallConfirmationPresenter::of(model.harnesses()).setMainWindow(this);
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!m_placed && !event->spontaneous()) {
        // Before the window manager sees the window: on a small screen it must fit.
        m_placed = true;
        const QSize space = WorkAreaFit::clientSpace(*this);
        if (space.isValid()) {
            const int menuHeight = menuBar()->sizeHint().height();
            m_content->setMinimumSize(std::min(kMinimumContentWidth, space.width()),
                                      std::min(kMinimumContentHeight, space.height() - menuHeight));
        }
        WorkAreaFit::apply(*this);
    }
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        emit contentShown();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close from the desktop (title bar, taskbar, keyboard) with no tray item to come back
    // through: the taskbar entry is the only way back, so the window goes there and a running
    // recording stays in sight. Our own closes, such as the one that comes with quitting, close.
    if (event->spontaneous() && !(m_trayItemPresent && m_trayItemPresent())) {
        event->ignore();
        if (!isMinimized()) {
            showMinimized();
        }
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace vz
