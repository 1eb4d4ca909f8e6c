#include "ui/shell/SystemTrayItem.h"

// The icons live in this static library; the linker keeps them only when asked for.
static void initShellResources() {
    Q_INIT_RESOURCE(shell);
}

namespace vz {

namespace {

QIcon shellIcon(const QString& name) {
    static const bool loaded = [] {
        initShellResources();
        return true;
    }();
    (void)loaded;
    return QIcon(QStringLiteral(":/vz/shell/%1.svg").arg(name));
}

// A fixed text used as an action's title: "&" stands for itself, not for a mnemonic.
QString actionText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

std::unique_ptr<TrayItem> SystemTrayItem::createIfAvailable() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return nullptr;
    }
    return std::make_unique<SystemTrayItem>();
}

SystemTrayItem::SystemTrayItem()
    : m_idleIcon(shellIcon(QStringLiteral("tray-idle"))),
      m_recordingIcon(shellIcon(QStringLiteral("tray-recording"))) {
    m_toggle = m_menu.addAction(QString());
    m_elapsed = m_menu.addAction(QString());
    m_elapsed->setEnabled(false);
    m_menu.addSeparator();
    m_openWindow = m_menu.addAction(QString());
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QString());

    connect(m_toggle, &QAction::triggered, this, [this] {
        if (m_handlers.toggleRecording) {
            m_handlers.toggleRecording();
        }
    });
    connect(m_openWindow, &QAction::triggered, this, [this] {
        if (m_handlers.openMainWindow) {
            m_handlers.openMainWindow();
        }
    });
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_handlers.quit) {
            m_handlers.quit();
        }
    });
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_handlers.openMainWindow) {
            m_handlers.openMainWindow();
        }
    });
    m_icon.setIcon(m_idleIcon);
    m_icon.setContextMenu(&m_menu);
    m_icon.show();
}

SystemTrayItem::~SystemTrayItem() {
    m_icon.hide();
}

void SystemTrayItem::setHandlers(Handlers handlers) {
    m_handlers = std::move(handlers);
}

void SystemTrayItem::setRecordingIcon(bool isRecording) {
    m_icon.setIcon(isRecording ? m_recordingIcon : m_idleIcon);
}

void SystemTrayItem::setToolTip(const QString& text) {
    m_icon.setToolTip(text);
}

void SystemTrayItem::setToggleItem(const QString& title, bool enabled) {
    m_toggle->setText(actionText(title));
    m_toggle->setEnabled(enabled);
}

void SystemTrayItem::setElapsedItem(const QString& title, bool visible) {
    m_elapsed->setText(actionText(title));
    m_elapsed->setVisible(visible);
}

void SystemTrayItem::setOpenWindowItem(const QString& title, bool visible) {
    m_openWindow->setText(actionText(title));
    m_openWindow->setVisible(visible);
}

void SystemTrayItem::setQuitItem(const QString& title) {
    m_quit->setText(actionText(title));
}

} // namespace vz
