#include "ui/memo/MemoCheckSection.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/SpacedText.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vz {

namespace {
constexpr double kLineSpacing = 3;
constexpr int kMarkerSpacing = 10;
constexpr int kMarkerTopPadding = 3;
} // namespace

MemoCheckSection::MemoCheckSection(const QString& title, const QStringList& items, QWidget* parent)
    : MemoSectionFrame(title, parent) {
    const int markerSize = QFontMetrics(textStyleFont(TextStyle::caption, QFont::DemiBold)).height();
    for (const QString& item : items) {
        if (item.isEmpty()) {
            continue;
        }
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kMarkerSpacing);
        auto* marker = new QLabel(row);
        marker->setContentsMargins(0, kMarkerTopPadding, 0, 0);
        marker->setAccessibleName(QString());
        auto* text = new SpacedText(item, kLineSpacing, row);
        text->setObjectName(QStringLiteral("memoItem"));
        text->setFont(textStyleFont(TextStyle::callout));
        layout->addWidget(marker, 0, Qt::AlignTop);
        layout->addWidget(text, 1);
        const auto applyColors = [marker, text, markerSize] {
            const Theme& theme = Theme::instance();
            marker->setPixmap(Symbol::pixmap(QStringLiteral("circle"), markerSize,
                                             theme.color(AppTheme::textMuted), marker->devicePixelRatioF()));
            text->setColor(theme.color(AppTheme::textSecondary));
        };
        applyColors();
        connect(&Theme::instance(), &Theme::changed, row, applyColors);
        contentLayout()->addWidget(row);
    }
}

QStringList MemoCheckSection::shownItems() const {
    QStringList result;
    for (const SpacedText* text : findChildren<SpacedText*>()) {
        result << text->plainText();
    }
    return result;
}

} // namespace vz
