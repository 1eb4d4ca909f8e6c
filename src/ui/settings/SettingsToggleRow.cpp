#include "ui/settings/SettingsToggleRow.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/Switch.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/theme/TextStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vz {

SettingsToggleRow::SettingsToggleRow(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemedLabel(title, TextStyle::callout, AppTheme::textSecondary, QFont::Medium)),
      m_detail(new ThemedLabel(detail, TextStyle::caption, AppTheme::textMuted)),
      m_reason(new ThemedLabel(QString(), TextStyle::caption, AppTheme::warning)), m_switch(new Switch) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_detail->setWordWrap(true);
    m_reason->setWordWrap(true);
    m_reason->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addWidget(m_reason);
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_switch->setObjectName(QStringLiteral("toggleSwitch"));
    m_switch->setAccessibleName(title);
    setAccessibleName(title);
}

QString SettingsToggleRow::title() const {
    return m_title->text();
}

QString SettingsToggleRow::detail() const {
    return m_detail->text();
}

QString SettingsToggleRow::unavailableReason() const {
    return m_reason->text();
}

void SettingsToggleRow::setUnavailableReason(const QString& reason) {
    m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
    m_switch->setEnabled(reason.isEmpty());
}

void SettingsToggleRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click anywhere on the row is a click on the switch.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_switch->isEnabled()) {
        m_switch->click();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vz
