#include "ui/controls/StatusNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vz {

namespace {

class StatusNoticeAccessible : public QAccessibleWidget {
public:
    explicit StatusNoticeAccessible(StatusNotice* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text type) const override {
        const auto* notice = static_cast<const StatusNotice*>(widget());
        if (type == QAccessible::Name) {
            return notice->text();
        }
        if (type == QAccessible::Description) {
            return notice->detail();
        }
        return QAccessibleWidget::text(type);
    }
};

} // namespace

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
    return new StatusNoticeAccessible(static_cast<StatusNotice*>(widget));
}

} // namespace vz
