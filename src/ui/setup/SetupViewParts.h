#pragma once

#include "core/text/AppLanguage.h"
#include "core/text/AppPhrase.h"
#include "ui/theme/TextStyle.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace vz {

// The symbol size that matches a text style's line, for the leading icon of a card or row.
int setupIconSize(TextStyle style);
// `icon` centred in the 22-wide column that leads every setup card and row.
QWidget* setupIconColumn(QWidget* icon);
class ThemedLabel;

// The title over its status line that stands beside the icon of a setup card or row; the status
// starts empty. Both wrap when `wrap` is set.
struct SetupTitleAndStatus {
    QVBoxLayout* layout;
    ThemedLabel* status;
};
SetupTitleAndStatus setupTitleAndStatus(const QString& title, bool wrap);
// A fixed text of the setup views from the catalog.
QString setupText(AppPhrase phrase, AppLanguage language);

} // namespace vz
