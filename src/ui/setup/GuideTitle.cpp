#include "ui/setup/GuideTitle.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/LabelNoticeAccessible.h"

#include <QAccessible>

namespace vz {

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
    if (!title->isAnnounced()) {
        return nullptr;
    }
    return new LabelNoticeAccessible(title, [title] { return title->asked(); });
}

} // namespace vz
