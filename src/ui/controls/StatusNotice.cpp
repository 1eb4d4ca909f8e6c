#include "ui/controls/StatusNotice.h"

#include "ui/controls/LabelNoticeAccessible.h"

#include <QAccessible>

namespace vz {

StatusNotice::StatusNotice(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void StatusNotice::setStatus(const QString& status, const QString& detail) {
    if (status == text() && detail == m_detail) {
        return;
    }
    setText(status);
    const bool detailChanged = detail != m_detail;
    m_detail = detail;
    if (!QAccessible::isActive()) {
        return;
    }
    if (detailChanged) {
        // A screen reader's cache keeps a description until it hears it changed.
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    if (isVisible()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

QAccessibleInterface* StatusNotice::createAccessibleInterface(QWidget* widget) {
    auto* notice = static_cast<StatusNotice*>(widget);
    return new LabelNoticeAccessible(notice, [notice] { return notice->detail(); });
}

} // namespace vz
