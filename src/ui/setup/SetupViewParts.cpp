#include "ui/setup/SetupViewParts.h"

#include "core/text/TextCatalog.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/ThemedLabel.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vz {

namespace {

constexpr int kIconColumnWidth = 22;

} // namespace

int setupIconSize(TextStyle style) {
    // A little over the line height, as a symbol set beside text is drawn.
    return std::clamp(QFontMetrics(textStyleFont(style)).height() + 3, 16, kIconColumnWidth);
}

QWidget* setupIconColumn(QWidget* icon) {
    auto* column = new QWidget;
    column->setFixedWidth(kIconColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return column;
}

SetupTitleAndStatus setupTitleAndStatus(const QString& title, bool wrap) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new ThemedLabel(title, TextStyle::callout, AppTheme::textSecondary, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setWordWrap(wrap);
    texts->addWidget(titleLabel);
    auto* status = new ThemedLabel(QString(), TextStyle::caption, AppTheme::textMuted);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(wrap);
    texts->addWidget(status);
    return {texts, status};
}

QString setupText(AppPhrase phrase, AppLanguage language) {
    return QString::fromStdString(TextCatalog::phrase(phrase, language));
}

} // namespace vz
