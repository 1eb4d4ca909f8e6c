#include "ui/controls/LabelNoticeAccessible.h"

#include <QLabel>

#include <utility>

namespace vz {

LabelNoticeAccessible::LabelNoticeAccessible(QLabel* label, std::function<QString()> detail)
    : QAccessibleWidget(label, QAccessible::Notification), m_detail(std::move(detail)) {}

QString LabelNoticeAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Name) {
        return static_cast<const QLabel*>(widget())->text();
    }
    if (type == QAccessible::Description) {
        return m_detail();
    }
    return QAccessibleWidget::text(type);
}

} // namespace vz
