#include "ui/setup/GuideTitle.h"

#include "core/theme/AppTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vz {

namespace {

class AnnouncedTitleAccessible : public QAccessibleWidget {
public:
    explicit AnnouncedTitleAccessible(GuideTitle* title)
        : QAccessibleWidget(title, QAccessible::Notification) {}

    QString text(QAccessible::Text type) const override {
        const auto* title = static_cast<const GuideTitle*>(widget());
        if (type == QAccessible::Name) {
            return title->text();
        }
        if (type == QAccessible::Description) {
            return title->asked();
        }
        return QAccessibleWidget::text(type);
    }
};

} // namespace

// The text is set once the kind of title is known: setting it tells assistive tools of the label,
// which makes its interface there and then.
GuideTitle::GuideTitle(const QString& title, bool announced, QWidget* parent)
    : ThemedLabel(QString(), TextStyle::headline, AppTheme::textPrimary, QFont::DemiBold, parent),
      m_announced(announced) {
    setText(title);
}

void GuideTitle::setAsked(const QString& asked) {
    if (asked == m_asked) {
        return;
    }
    m_asked = asked;
    if (m_announced && QAccessible::isActive()) {
        // A screen reader's cache keeps a description until it hears it changed.
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QAccessibleInterface* GuideTitle::createAccessibleInterface(QWidget* widget) {
    auto* title = static_cast<GuideTitle*>(widget);
    return title->isAnnounced() ? new AnnouncedTitleAccessible(title) : nullptr;
}

} // namespace vz
