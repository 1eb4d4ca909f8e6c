#include "ui/setup/SetupViewParts.h"

#include "core/text/TextCatalog.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vz {

namespace {

constexpr int kIconColumnWidth = 22;

} // namespace

int setupIconSize(TextStyle style) {
    return std::min(kIconColumnWidth, QFontMetrics(textStyleFont(style)).height());
}

QWidget* setupIconColumn(QWidget* icon) {
    auto* column = new QWidget;
    column->setFixedWidth(kIconColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return column;
}

QString setupText(AppPhrase phrase, AppLanguage language) {
    return QString::fromStdString(TextCatalog::phrase(phrase, language));
}

} // namespace vz
