#include "ui/shell/SettingsWindow.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "ui/settings/SettingsView.h"
#include "ui/window/WindowChromePolicy.h"
#include "ui/window/WorkAreaFit.h"

#include <QKeySequence>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vz {

SettingsView::Sources SettingsWindow::viewSources(AppModel& model) {
    return SettingsView::Sources{
        .harnesses = model.harnesses(),
        .readiness = model.readiness(),
        .library = model.library(),
        .settings = model.userDefaults(),
        .language = model.appLanguage(),
        .showBanner = [&model](const QString& message) { model.setBannerMessage(message); },
    };
}

SettingsWindow::SettingsWindow(AppModel& model, AutoUpdateManager& autoUpdateManager, QWidget* parent)
    : QWidget(parent, Qt::Window), m_content(new SettingsView(viewSources(model), autoUpdateManager, this)) {
    setObjectName(QStringLiteral("settings"));
    WindowChromePolicy::apply(*this,
                              AppLocalization::value(AppText::settingsWindowTitle, model.appLanguage()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setMaximumSize(kMaximumWidth, kMaximumHeight);
    resize(kIdealWidth, kIdealHeight);
    // Closed from the keyboard as a desktop's settings windows are: Escape or Ctrl+W. An open menu
    // takes its own Escape first.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void SettingsWindow::showEvent(QShowEvent* event) {
    if (!m_placed && !event->spontaneous()) {
        // Before the window manager sees the window: fully on the screen, whatever its size.
        m_placed = true;
        WorkAreaFit::apply(*this);
    }
    QWidget::showEvent(event);
}

} // namespace vz
