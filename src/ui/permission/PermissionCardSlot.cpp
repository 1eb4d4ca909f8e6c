#include "ui/permission/PermissionCardSlot.h"

#include "app/model/AppReadiness.h"
#include "app/permission/PermissionAssistant.h"
#include "ui/permission/PermissionOverlayView.h"

#include <QHBoxLayout>

namespace vz {

PermissionCardSlot::PermissionCardSlot(AppReadiness& readiness, QWidget* parent)
    : PermissionCardSlot(dynamic_cast<PermissionAssistant*>(readiness.permissionAssistant()), parent) {}

PermissionCardSlot::PermissionCardSlot(PermissionAssistant* assistant, QWidget* parent)
    : QWidget(parent), m_assistant(assistant) {
    setObjectName(QStringLiteral("permissionCardSlot"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_assistant) {
        connect(m_assistant, &PermissionAssistant::inWindowPanelChanged, this, &PermissionCardSlot::follow);
    }
    follow();
}

void PermissionCardSlot::follow() {
    const std::optional<PermissionPanel> panel = m_assistant ? m_assistant->inWindowPanel() : std::nullopt;
    if (m_card) {
        // The card's own done button may be what got us here.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (!panel) {
        hide();
        return;
    }
    const QPointer<PermissionAssistant> assistant = m_assistant;
    m_card = new PermissionOverlayView(PermissionHostApp::current(), *panel, [assistant] {
        if (assistant) {
            assistant->dismiss();
        }
    });
    m_card->setSoundServerRunning(m_assistant->soundServerRunning());
    m_card->setFixedHeight(m_card->contentHeight());
    layout()->addWidget(m_card);
    show();
}

} // namespace vz
