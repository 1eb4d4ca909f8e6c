#include "ui/permission/PassiveOverlayPanel.h"

#include "platform/desktop/X11WindowList.h"

namespace vz {

PassiveOverlayPanel::PassiveOverlayPanel(X11WindowList* windows)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_windows(windows) {
    setObjectName(QStringLiteral("passiveOverlayPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

void PassiveOverlayPanel::setContent(QWidget* content) {
    m_content = content;
    content->setParent(this);
    content->setGeometry(rect());
}

void PassiveOverlayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content) {
        m_content->setGeometry(rect());
    }
}

void PassiveOverlayPanel::orderFront() {
    // Once shown, the window manager keeps the panel above ordinary windows: raising it again on
    // every tracking step would only cost a restack each time.
    if (isVisible()) {
        return;
    }
    show();
    if (m_windows) {
        m_windows->keepAboveOnAllDesktops(static_cast<std::uint32_t>(winId()));
    }
    raise();
}

} // namespace vz
