#pragma once

#include <QString>

namespace vz {

// Texts that come from data (titles, tags, names) are never markup and never carry mnemonics.

// For a button or menu action text: "&" doubled so it shows as itself.
inline QString actionText(const QString& data) {
    QString text = data;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// For a rich-text label (used only where line spacing needs it): the data escaped as HTML.
inline QString richTextEscaped(const QString& data) {
    return data.toHtmlEscaped();
}

} // namespace vz
