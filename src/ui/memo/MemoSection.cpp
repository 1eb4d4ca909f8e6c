#include "ui/memo/MemoSection.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/SpacedText.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QVBoxLayout>

namespace vz {

namespace {
constexpr double kLineSpacing = 4;
}

MemoSection::MemoSection(const QString& title, const QStringList& items, QWidget* parent)
    : MemoSectionFrame(title, parent) {
    for (const QString& item : items) {
        if (item.isEmpty()) {
            continue;
        }
        auto* text = new SpacedText(item, kLineSpacing, this);
        text->setObjectName(QStringLiteral("memoItem"));
        text->setFont(textStyleFont(TextStyle::callout));
        const auto applyColors = [text] { text->setColor(Theme::instance().color(AppTheme::textSecondary)); };
        applyColors();
        connect(&Theme::instance(), &Theme::changed, text, applyColors);
        contentLayout()->addWidget(text);
    }
}

QStringList MemoSection::shownItems() const {
    QStringList result;
    for (const SpacedText* text : findChildren<SpacedText*>(QString(), Qt::FindDirectChildrenOnly)) {
        result << text->plainText();
    }
    return result;
}

} // namespace vz
